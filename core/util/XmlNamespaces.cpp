// SPDX-License-Identifier: Apache-2.0
#include "util/XmlNamespaces.h"

#include <tinyxml.h>

#include <cstring>
#include <map>
#include <vector>

namespace Util {

namespace {

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kDeclarationPrefix[] = "xmlns:";

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The prefix bindings in force at one element; declarations are undone as their element ends.
class Scope {
public:
    // Takes the declarations of element; false with error when one of them is malformed.
    bool enter(const TiXmlElement& element, std::string& error) {
        declaredAt.emplace_back();
        for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            const char* name = attribute->Name();
            if (std::strcmp(name, "xmlns") == 0) {
                bind("", attribute->Value());
            } else if (startsWith(name, kDeclarationPrefix)) {
                const std::string prefix = name + std::strlen(kDeclarationPrefix);
                if (prefix.empty() || *attribute->Value() == '\0' || prefix == "xmlns" ||
                    prefix.find(':') != std::string::npos) {
                    error = std::string("malformed namespace declaration ") + name + "=\"" +
                            attribute->Value() + "\"";
                    return false;
                }
                bind(prefix, attribute->Value());
            }
        }
        return true;
    }

    void leave() {
        for (const std::string& prefix : declaredAt.back()) {
            bindings[prefix].pop_back();
        }
        declaredAt.pop_back();
    }

    // The namespace of prefix ("" for the default one); false for a prefix nobody declared. The
    // default namespace may be undeclared: names without a prefix then have none.
    bool lookUp(const std::string& prefix, std::string& ns) const {
        if (prefix == "xml") {
            ns = kXmlNamespace;
            return true;
        }
        const auto found = bindings.find(prefix);
        if (found == bindings.end() || found->second.empty()) {
            ns.clear();
            return prefix.empty();
        }
        ns = found->second.back();
        return true;
    }

private:
    void bind(const std::string& prefix, const std::string& ns) {
        bindings[prefix].push_back(ns);
        declaredAt.back().push_back(prefix);
    }

    std::map<std::string, std::vector<std::string>> bindings;
    std::vector<std::vector<std::string>> declaredAt;
};

// Splits "p:local" into its prefix and local name; false for names with an empty part or a second
// colon, which namespaces forbid.
bool split(const std::string& name, std::string& prefix, std::string& local) {
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) {
        prefix.clear();
        local = name;
        return true;
    }
    prefix = name.substr(0, colon);
    local = name.substr(colon + 1);
    return !prefix.empty() && !local.empty() && local.find(':') == std::string::npos;
}

bool expandElement(TiXmlElement& element, const Scope& scope, std::string& error) {
    std::string prefix;
    std::string local;
    std::string ns;
    if (!split(element.ValueStr(), prefix, local)) {
        error = "malformed element name <" + element.ValueStr() + ">";
        return false;
    }
    if (!scope.lookUp(prefix, ns)) {
        error = "undeclared namespace prefix \"" + prefix + "\" of <" + element.ValueStr() + ">";
        return false;
    }
    // Prefixed attributes name a namespace too, and must name a declared one.
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        const std::string name = attribute->Name();
        std::string attributePrefix;
        std::string attributeLocal;
        std::string attributeNs;
        if (name == "xmlns" || startsWith(name.c_str(), kDeclarationPrefix)) {
            continue;
        }
        if (!split(name, attributePrefix, attributeLocal) ||
            (!attributePrefix.empty() && !scope.lookUp(attributePrefix, attributeNs))) {
            error = "undeclared namespace prefix or malformed name of attribute " + name + " of <" +
                    element.ValueStr() + ">";
            return false;
        }
    }
    element.SetValue(XmlNamespaces::expandedName(ns, local));
    return true;
}

}  // namespace

std::string XmlNamespaces::expandedName(const std::string& ns, const std::string& local) {
    return ns.empty() ? local : "{" + ns + "}" + local;
}

std::string XmlNamespaces::localName(const std::string& expandedName) {
    if (expandedName.empty() || expandedName[0] != '{') {
        return expandedName;
    }
    const std::size_t close = expandedName.find('}');
    return close == std::string::npos ? expandedName : expandedName.substr(close + 1);
}

bool XmlNamespaces::expandNames(TiXmlDocument& doc, std::string& error) {
    Scope scope;
    // Document order without recursion: down to the first child, else on to the next sibling of
    // the nearest element that has one, leaving each element's scope on the way up.
    TiXmlElement* element = doc.FirstChildElement();
    while (element != nullptr) {
        if (!scope.enter(*element, error) || !expandElement(*element, scope, error)) {
            return false;
        }
        TiXmlElement* child = element->FirstChildElement();
        if (child != nullptr) {
            element = child;
            continue;
        }
        while (element != nullptr) {
            scope.leave();
            TiXmlElement* sibling = element->NextSiblingElement();
            if (sibling != nullptr) {
                element = sibling;
                break;
            }
            TiXmlNode* parent = element->Parent();
            element = parent != nullptr ? parent->ToElement() : nullptr;
        }
    }
    return true;
}

}  // namespace Util
