// SPDX-License-Identifier: Apache-2.0
#include "network/HttpRequest.h"

namespace Network {

namespace {

// The characters appended in turn when the boundary must grow; subtracting one from sizeof leaves
// out the terminating null, so the index wraps after 36 characters.
const char kBoundaryExtension[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Quotes and line breaks inside a quoted name are percent-encoded, as
// browsers do, so that a name cannot end the header line early.
std::string escapeQuoted(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '"') {
            escaped += "%22";
        } else if (c == '\r') {
            escaped += "%0D";
        } else if (c == '\n') {
            escaped += "%0A";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Strips CR and LF so that a boundary or content type placed in a header line cannot split it into
// two lines.
std::string withoutLineBreaks(const std::string& text) {
    std::string cleaned;
    for (char c : text) {
        if (c != '\r' && c != '\n') {
            cleaned += c;
        }
    }
    return cleaned;
}

}  // namespace

boost::shared_ptr<HttpRequest::MultipartBuilder> HttpRequest::MultipartBuilder::create(const char* boundary) {
    return boost::shared_ptr<MultipartBuilder>(new MultipartBuilder(boundary));
}

// A null boundary, or one that is empty once its line breaks are removed (such as "\r\n"), falls
// back to "boundary".
HttpRequest::MultipartBuilder::MultipartBuilder(const char* boundary)
    : boundary(boundary != nullptr ? withoutLineBreaks(boundary) : std::string()) {
    KD_ASSERT(boundary != nullptr && boundary[0] != '\0');
    if (this->boundary.empty()) {
        this->boundary = "boundary";
    }
}

void HttpRequest::MultipartBuilder::addField(const std::string& name, const std::string& value, bool binary,
                                             bool asFile, const std::string& contentType) {
    Field field;
    field.name = escapeQuoted(name);
    field.value = value;
    field.asFile = asFile;
    field.contentType = withoutLineBreaks(contentType);
    if (field.contentType.empty() && binary) {
        field.contentType = "application/octet-stream";
    }
    // Each value is checked as it is added, and the boundary only ever grows, so no value added so
    // far contains a delimiter line.
    lengthenBoundaryToAvoid(value);
    fields.push_back(field);
}

// Values added earlier cannot contain the longer boundary either, since they
// do not contain its prefix.
void HttpRequest::MultipartBuilder::lengthenBoundaryToAvoid(const std::string& value) {
    std::size_t next = 0;
    // Example: boundary "b" and value "x--b0". "--b" is found, so the boundary becomes "b0".
    // "--b0" is found, so it becomes "b01". "--b01" is not found, and the loop stops.
    while (value.find("--" + boundary) != std::string::npos) {
        boundary += kBoundaryExtension[next % (sizeof(kBoundaryExtension) - 1)];
        ++next;
    }
}

std::string HttpRequest::MultipartBuilder::getEncodedContent() const {
    std::string content;
    for (const Field& field : fields) {
        content += "--" + boundary + "\r\n";
        content += "Content-Disposition: form-data; name=\"" + field.name + "\"";
        // The filename repeats the escaped field name; no separate file name is kept.
        if (field.asFile) {
            content += "; filename=\"" + field.name + "\"";
        }
        content += "\r\n";
        if (!field.contentType.empty()) {
            content += "Content-Type: " + field.contentType + "\r\n";
        }
        content += "\r\n";
        content += field.value;
        content += "\r\n";
    }
    // The closing delimiter ends with two hyphens; with no fields added, the content is this line
    // alone.
    content += "--" + boundary + "--\r\n";
    return content;
}

}  // namespace Network
