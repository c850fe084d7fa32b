// SPDX-License-Identifier: Apache-2.0
#include "util/XmlUtils.h"

#include <KD/kd.h>
#include <tinyxml.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/ByteArrayInputStream.h"
#include "io/zip/GzipInputStream.h"
#include "util/Logger.h"
#include "util/TagCollectionHandler.h"
#include "util/XmlLoader.h"

namespace Util {

namespace {

bool equalsIgnoringCase(const char* text, const char* lowerCaseWord) {
    for (; *text != '\0' && *lowerCaseWord != '\0'; ++text, ++lowerCaseWord) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != *lowerCaseWord) {
            return false;
        }
    }
    return *text == '\0' && *lowerCaseWord == '\0';
}

const char* textOf(const TiXmlElement* element) {
    return element ? element->GetText() : nullptr;
}

const TiXmlElement* childOf(const TiXmlElement* element, const char* name) {
    return element ? element->FirstChildElement(name) : nullptr;
}

}  // namespace

bool XmlUtils::load(const std::vector<unsigned char>& bytes, bool gzipped, TiXmlDocument& doc) {
    // ByteArrayInputStream takes its length as an int, so a vector larger than INT_MAX is refused
    // here, and the document is cleared first, as the stream overload would do.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        doc.Clear();
        return false;
    }
    IO::ByteArrayInputStream plain(bytes.data(), static_cast<int>(bytes.size()));
    if (!gzipped) {
        return load(&plain, doc);
    }
    // inflated reads from plain, so plain is declared first and outlives it within this call.
    IO::Zip::GzipInputStream inflated(&plain);
    return load(&inflated, doc);
}

bool XmlUtils::load(IO::InputStream* stream, TiXmlDocument& doc) {
    KD_ASSERT(stream);
    // Cleared before the null check, so even a null stream leaves the document empty rather than
    // holding an earlier parse.
    doc.Clear();
    if (!stream) {
        return false;
    }
    std::string error;
    // The refusal reason is only logged; callers of either load see nothing but false and the
    // document's own error state.
    if (!XmlLoader::load(*stream, XmlLimits::forAnswers(), doc, error)) {
        Logger::log(Logger::Error, "XmlUtils::load()[%s]", error.c_str());
        return false;
    }
    return true;
}

std::string XmlUtils::getText(const TiXmlElement* element, const std::string& defaultValue) {
    const char* text = textOf(element);
    return text ? std::string(text) : defaultValue;
}

int XmlUtils::getValueAsInt(const TiXmlElement* element) {
    const char* text = textOf(element);
    // atoi reads leading digits only, so "12abc" gives 12 and "abc" gives 0; a non-number cannot
    // be told apart from a real zero.
    return text ? std::atoi(text) : 0;
}

float XmlUtils::getValueAsFloat(const TiXmlElement* element) {
    const char* text = textOf(element);
    return text ? kdStrtof(text, nullptr) : 0.0f;
}

bool XmlUtils::getChildValueAsInt(const TiXmlElement* element, const char* name, int& value) {
    const TiXmlElement* child = childOf(element, name);
    if (!child) {
        return false;
    }
    value = getValueAsInt(child);
    return true;
}

bool XmlUtils::getChildValueAsUInt(const TiXmlElement* element, const char* name, unsigned int& value) {
    const TiXmlElement* child = childOf(element, name);
    if (!child) {
        return false;
    }
    const char* text = textOf(child);
    // Parsed as long long so that out-of-range text is caught before narrowing: "-1" and
    // "4294967296" both return false with value untouched, while an element without text yields 0
    // and true.
    const long long number = text ? std::strtoll(text, nullptr, 10) : 0;
    if (number < 0 || number > static_cast<long long>(UINT_MAX)) {
        return false;
    }
    value = static_cast<unsigned int>(number);
    return true;
}

bool XmlUtils::getChildValueAsString(const TiXmlElement* element, const char* name, std::string& value) {
    const TiXmlElement* child = childOf(element, name);
    if (!child) {
        return false;
    }
    // An empty default, so a child with no text still returns true and sets value to an empty
    // string.
    value = getText(child, std::string());
    return true;
}

const char* XmlUtils::getStringAttr(const TiXmlElement* element, const char* name, const char* defaultValue) {
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? text : defaultValue;
}

int XmlUtils::getIntAttr(const TiXmlElement* element, const char* name, int defaultValue) {
    int value = defaultValue;
    // On any status but success defaultValue is returned explicitly, whatever the query may have
    // written into value.
    if (!element || element->QueryIntAttribute(name, &value) != TIXML_SUCCESS) {
        return defaultValue;
    }
    return value;
}

// TinyXML's own float queries go through sscanf, which reads "48.125" as 48 under a
// decimal-comma locale; the platform's conversion always reads a point.
float XmlUtils::getFloatAttr(const TiXmlElement* element, const char* name, float defaultValue) {
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) {
        return defaultValue;
    }
    KDchar* end = nullptr;
    const float value = kdStrtof(text, &end);
    // end stays at text when no digits were consumed, so "abc" gives defaultValue; trailing bytes
    // are not checked, so "1.5km" gives 1.5.
    return end != text ? value : defaultValue;
}

bool XmlUtils::getBoolAttr(const TiXmlElement* element, const char* name) {
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) {
        return false;
    }
    // Only "0" and "false" in any case are false: "no", "00" and " false" all count as true.
    return kdStrcmp(text, "0") != 0 && !equalsIgnoringCase(text, "false");
}

bool XmlUtils::parseTagCollections(const char* collectionTag, const char* itemTag, const TiXmlElement* parent,
                                   TagCollectionHandler& handler) {
    KD_ASSERT(parent);
    if (!parent) {
        return false;
    }
    bool found = false;
    for (const TiXmlElement* collection = parent->FirstChildElement(collectionTag); collection;
         collection = collection->NextSiblingElement(collectionTag)) {
        found = true;
        // A handler refusal returns at once, so items of this collection after it and all later
        // collections are never visited.
        if (!handler.onCollectionTag(collection)) {
            return false;
        }
        for (const TiXmlElement* item = collection->FirstChildElement(itemTag); item;
             item = item->NextSiblingElement(itemTag)) {
            if (!handler.onItemTag(item)) {
                return false;
            }
        }
    }
    // An empty collection element still counts as found; onCollectionTagNotFound is consulted only
    // when no child of parent has the collection name.
    return found || handler.onCollectionTagNotFound();
}

}  // namespace Util
