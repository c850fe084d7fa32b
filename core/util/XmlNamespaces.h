// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

class TiXmlDocument;

namespace Util {

// Element names as XML namespaces define them, for readers that must know an element by what it
// is rather than by how its writer spelt it: "<ns0:trkpt>", "<gpx:trkpt>" and a plain "<trkpt>"
// under a default namespace declaration are one element when their prefixes name one namespace.
// TinyXML knows nothing of namespaces, so this gives every element of a parsed document its
// expanded name, "{namespace}local", or its bare local name where no namespace applies. Any
// thread, on documents it owns.
class XmlNamespaces {
public:
    // False with the reason in error when a name is not namespace-well-formed (a prefix nobody
    // declared, a declaration of an empty prefix name, two colons); the document is then left
    // half renamed and should be dropped.
    static bool expandNames(TiXmlDocument& doc, std::string& error);
    // The name expandNames gives local in namespace, which is empty for none.
    static std::string expandedName(const std::string& ns, const std::string& local);
    // "trkpt" of "{http://www.topografix.com/GPX/1/1}trkpt" and of "trkpt".
    static std::string localName(const std::string& expandedName);
};

}  // namespace Util
