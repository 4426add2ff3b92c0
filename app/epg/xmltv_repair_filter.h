#pragma once

#include <QtGlobal>

#include <memory>
#include <string>
#include <string_view>

namespace korvid {

// Turns the bytes of a guide as served in the wild into well-formed UTF-8 XML that a strict reader accepts,
// streaming (any split of the input gives the same output):
//  - text: a Latin-1 / Windows-1252 document (declared, or bytes that are not UTF-8) becomes UTF-8; control
//    characters XML forbids are dropped; a BOM and the XML declaration are dropped (the output is always UTF-8);
//  - references: a bare "&" becomes "&amp;", HTML named references ("&nbsp;") become their characters, references
//    to characters XML forbids are dropped; a "<" that opens no tag becomes "&lt;";
//  - markup: an end tag closes the elements left open inside the element it names, an end tag that matches no
//    open element is dropped, a "channel" or "programme" start tag first closes whatever is still open below the
//    document element, an unquoted attribute value is quoted;
//  - no DOCTYPE, comment or processing instruction reaches the reader, so no entity declaration or external
//    resource is ever seen; nothing after the document element is passed on.
// The document's open elements are not closed at the end: a truncated guide stays visibly truncated.
class XmltvRepairFilter {
public:
    XmltvRepairFilter();
    ~XmltvRepairFilter();
    XmltvRepairFilter(const XmltvRepairFilter&) = delete;
    XmltvRepairFilter& operator=(const XmltvRepairFilter&) = delete;

    // Appends the repaired form of input to out.
    void feed(std::string_view input, std::string& out);
    // End of input: passes on what was held back waiting for more bytes.
    void finish(std::string& out);

    // How many faults were repaired so far (escaped, mapped, closed, dropped or transcoded spots).
    qint64 repairs() const;
    // The encoding named by the XML declaration, lower case; empty when none was declared.
    std::string declaredEncoding() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace korvid
