// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

#include <mapcore/util/XmlLimits.h>

class TiXmlDocument;

namespace IO {
class InputStream;
}

namespace Util {

// The one way untrusted XML text reaches TinyXML. It reads UTF-16 (by its byte order mark or the
// way "<?" of its declaration comes out) as UTF-8, refuses UTF-32, decides the encoding of the
// rest as TinyXML would (UTF-8 after a byte order mark or under a declaration naming UTF-8 or
// none, one byte a character otherwise) and tells the parser, refuses zero bytes, malformed UTF-8
// and the control characters XML excludes, pads the text so that no step of the parser leaves
// the buffer, and refuses before parsing what is not well-formed in ways TinyXML would let
// through or what would cost more than the limits allow (XmlPrescan). Any thread, on documents
// it owns.
class XmlLoader {
public:
    // False with a reason in error when the text is refused or is not well-formed; the
    // document's previous content is dropped either way, and a refused document reports an error
    // (ErrorId()) as TinyXML would for the same fault: TIXML_ERROR_EMBEDDED_NULL for a zero
    // byte, TIXML_ERROR for a limit, an encoding fault or markup TinyXML does not refuse.
    static bool parse(const char* data, std::size_t size, const XmlLimits& limits, TiXmlDocument& doc,
                      std::string& error);
    // Reads what the stream has left, growing with what arrives; a stream longer than
    // limits.maxBytes is refused without reading further.
    static bool load(IO::InputStream& stream, const XmlLimits& limits, TiXmlDocument& doc,
                     std::string& error);
};

}  // namespace Util
