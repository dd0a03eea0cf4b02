/*
 * Turns the crypto service's XML description of a certificate into a TCertificateInfo, and
 * converts the service's date texts in both directions. ReadCertificateInfo takes the
 * CertificateValidity, Subject, Issuer, Extensions and SubjectPublicKeyInfo children. It fills
 * each field through FindByOid, which picks a child by its Oid attribute, and ElementText. Every
 * text field except IDCertificate then passes through a Windows-1251 round trip. Dates go through
 * ParseCryptoServiceTime, and its std::invalid_argument leaves ReadCertificateInfo unchanged.
 * Credential fields fall back through up to three places inside Extensions.
 */
#include "signature/certificate_info.h"

#include "core/cp1251.h"
#include "core/ignore_case.h"

#include <pugixml.hpp>

#include <vector>
#include <charconv>
#include <stdexcept>

namespace ardvion::signature {

namespace {

// What a text keeps after a trip through the code page of the service's peers.
std::string Ansi(std::string_view text)
{
    // Converting to Windows-1251 and straight back keeps the result in UTF-8 but limited to what
    // that code page can carry; text that already fits comes back unchanged.
    return core::Cp1251ToUtf8(core::Utf8ToCp1251(text));
}

std::string AnsiText(const pugi::xml_node& element)
{
    // An absent element gives "", because ElementText reads the value of a first child, which a
    // null node does not have.
    return Ansi(ElementText(element));
}

std::string ByOid(const pugi::xml_node& parent, std::string_view oid)
{
    // Only direct children of parent are searched, not deeper levels; no match yields "".
    return AnsiText(FindByOid(parent, oid));
}

[[noreturn]] void ThrowNotATime(std::string_view whole)
{
    // The message quotes the whole text given to ParseCryptoServiceTime, not the piece that failed
    // to parse.
    throw std::invalid_argument("«" + std::string(whole) + "» не является датой и временем");
}

// Digits only, at least one; anything else throws.
int Number(std::string_view text, std::string_view whole)
{
    int value = 0;
    // from_chars accepts a leading minus but not a plus or blanks, so the checks reject an empty
    // piece, overflow (result_out_of_range), trailing characters and negatives. Example: "07"
    // gives 7, "7a" stops at 'a' and throws, and "-1" parses but is negative and throws.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        ThrowNotATime(whole);
    return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    // Cuts at every separator and keeps empty pieces, so "2024--5" gives "2024", "", "5" and text
    // without a separator gives one piece; callers count pieces to check the shape. The views
    // point into text, so its storage must outlive them.
    for (auto at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    parts.push_back(text);
    return parts;
}

core::DateTime CredentialDate(const pugi::xml_node& extensions, std::string_view oid, const char* procurationChild)
{
    const auto read = [](const pugi::xml_node& node, DatePattern pattern) {
        return ParseCryptoServiceTime(AnsiText(node), pattern);
    };
    // Tries three places in turn and moves on only while the result is null (empty text): the OID
    // directly under Extensions, the same OID under omnisel-Procuration, then the named child of
    // Procuration, which alone is read year first. A non-empty text that cannot be parsed throws
    // at once instead of falling through.
    core::DateTime value = read(FindByOid(extensions, oid), DatePattern::DayMonthYear);
    if (value.IsNull())
        value = read(FindByOid(extensions.child("omnisel-Procuration"), oid), DatePattern::DayMonthYear);
    if (value.IsNull())
        value = read(extensions.child("Procuration").child(procurationChild), DatePattern::YearMonthDay);
    return value;
}

std::string Credential(const pugi::xml_node& extensions, std::string_view oid, const char* procurationChild)
{
    // Same three places and order as CredentialDate, falling through on an empty string; no
    // parsing happens, so nothing here throws.
    std::string value = ByOid(extensions, oid);
    if (value.empty())
        value = ByOid(extensions.child("omnisel-Procuration"), oid);
    if (value.empty())
        value = AnsiText(extensions.child("Procuration").child(procurationChild));
    return value;
}

std::string IncorporationForm(const pugi::xml_node& extensions)
{
    std::string value = ByOid(extensions, "1.2.643.6.3.1.2.1");
    if (!value.empty())
        return value;
    // ExtKeyUsage is read only when LegalStatus is missing, not when LegalStatus lacks the person
    // kinds. If both are missing, status is a null node whose children are null too, so the loop
    // finds nothing and "" is returned.
    pugi::xml_node status = extensions.child("LegalStatus");
    if (!status)
        status = extensions.child("ExtKeyUsage");
    // The first kind present in this order wins; an element with both PrivatePerson and
    // SmallUndertaker gives the PrivatePerson description.
    for (const char* kind : {"ArtificalPerson", "PrivatePerson", "SmallUndertaker"})
        if (const pugi::xml_node person = status.child(kind))
            return Ansi(person.attribute("Description").value());
    return {};
}

std::string FirstNonEmpty(const pugi::xml_node& parent, std::initializer_list<std::string_view> oids)
{
    // OIDs are tried in the given order, so an earlier OID with any value hides all later ones.
    for (const auto oid : oids)
        if (std::string value = ByOid(parent, oid); !value.empty())
            return value;
    return {};
}

}  // namespace

std::string TCertificateInfo::CertSubjectName() const
{
    // With common name "A" and no organisation the result starts "A на период с", with no empty
    // parentheses; the issuer name follows the last date after one blank.
    std::string name = SubjectCommonName;
    if (!SubjectOrganizationName.empty())
        name += " (" + SubjectOrganizationName + ")";
    return name + " на период с " + core::FormatDate(ValidFrom) + " по " + core::FormatDate(ValidTo) + " " +
           IssuerCommonName;
}

core::DateTime ParseCryptoServiceTime(std::string_view text, DatePattern pattern)
{
    // Works on a copy because the 'T' is replaced in place. The 'Z' is dropped before blanks are
    // trimmed, so "2024-3-5 Z " keeps its Z, leaves a one-piece time "Z" and throws.
    std::string value(text);
    if (const auto t = value.find('T'); t != std::string::npos)
        value[t] = ' ';
    if (!value.empty() && value.back() == 'Z')
        value.pop_back();
    std::string_view rest = value;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);
    // Only empty or all-blank text gives the null DateTime; CredentialDate relies on this to try
    // its next place.
    if (rest.empty())
        return {};

    const auto blank = rest.find(' ');
    const auto date = Split(rest.substr(0, blank), '-');
    if (date.size() != 3)
        ThrowNotATime(text);
    core::CalendarFields fields;
    const bool yearFirst = pattern == DatePattern::YearMonthDay;
    // The pattern decides only which outer piece is the year; the middle piece is always the
    // month. YearMonthDay reads "2024-3-5" and DayMonthYear reads "5-3-2024" as the same moment.
    fields.year = Number(date[yearFirst ? 0 : 2], text);
    fields.month = Number(date[1], text);
    fields.day = Number(date[yearFirst ? 2 : 0], text);
    fields.hour = fields.minute = fields.second = 0;
    // Without a blank the time is midnight. Blanks after the first one are skipped. The time needs
    // two or three pieces, so "9:07" gives 9:07:00 and "9" alone throws.
    if (blank != std::string_view::npos) {
        std::string_view time = rest.substr(blank + 1);
        while (!time.empty() && time.front() == ' ')
            time.remove_prefix(1);
        const auto parts = Split(time, ':');
        if (parts.size() != 2 && parts.size() != 3)
            ThrowNotATime(text);
        fields.hour = Number(parts[0], text);
        fields.minute = Number(parts[1], text);
        if (parts.size() == 3)
            fields.second = Number(parts[2], text);
    }
    const auto moment = core::DateTime::FromFields(fields);
    // Fields that FromFields rejects, signalled by an empty result, throw the same
    // std::invalid_argument as a malformed text.
    if (!moment)
        ThrowNotATime(text);
    return *moment;
}

std::string FormatCryptoServiceTime(core::DateTime value)
{
    core::CalendarFields fields = value.Fields();
    // The clamp replaces every field, so a value in 1999 also loses its month, day and time.
    // ParseCryptoServiceTime with YearMonthDay reads this output back, since it accepts unpadded
    // numbers.
    if (fields.year < 2000)
        fields = {2000, 1, 1, 0, 0, 0, 0};
    else if (fields.year >= 2128)
        fields = {2127, 12, 31, 23, 59, 59, 0};
    const auto n = [](int number) { return std::to_string(number); };
    return n(fields.year) + "-" + n(fields.month) + "-" + n(fields.day) + "T" + n(fields.hour) + ":" +
           n(fields.minute) + ":" + n(fields.second) + "Z";
}

std::string ElementText(const pugi::xml_node& element)
{
    // The value of a text or CDATA first child is its text, while an element first child gives "".
    // Only '\n' and '\t' are trimmed; spaces and '\r' stay. Example: "\n\tABC\n" gives "ABC",
    // while "\n\t" is returned as it is.
    const std::string_view text = element.first_child().value();
    const auto isTrimmed = [](char c) { return c == '\n' || c == '\t'; };
    std::size_t first = 0, last = text.size();
    while (first < last && isTrimmed(text[first]))
        ++first;
    while (last > first && isTrimmed(text[last - 1]))
        --last;
    if (first == last)
        return std::string(text);
    return std::string(text.substr(first, last - first));
}

pugi::xml_node FindByOid(const pugi::xml_node& parent, std::string_view oid)
{
    // Direct children are scanned in document order and each attribute of each is checked, so the
    // first matching element wins even when later siblings also match.
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element)
            continue;
        for (const pugi::xml_attribute attribute : child.attributes())
            if (core::EqualsIgnoreCase(attribute.name(), "Oid") && oid == attribute.value())
                return child;
    }
    return {};
}

TCertificateInfo ReadCertificateInfo(const pugi::xml_node& certificate)
{
    // Missing sections are null nodes, so lookups under them yield "" or a null date instead of
    // failing. Only a non-empty date that cannot be read throws, and then no TCertificateInfo is
    // returned.
    const pugi::xml_node validity = certificate.child("CertificateValidity");
    const pugi::xml_node subject = certificate.child("Subject");
    const pugi::xml_node issuer = certificate.child("Issuer");
    const pugi::xml_node extensions = certificate.child("Extensions");
    const pugi::xml_node publicKeyInfo = certificate.child("SubjectPublicKeyInfo");

    TCertificateInfo info;
    // IDCertificate takes ElementText directly, skipping the code-page round trip, while
    // Keyldentifier below reads the same OID through it. The two can differ when the text holds
    // characters outside Windows-1251.
    info.IDCertificate = ElementText(FindByOid(extensions, "2.5.29.14"));
    // Both validity dates are read year first; an empty NotBefore or NotAfter leaves a null date.
    info.ValidFrom = ParseCryptoServiceTime(AnsiText(validity.child("NotBefore")), DatePattern::YearMonthDay);
    info.ValidTo = ParseCryptoServiceTime(AnsiText(validity.child("NotAfter")), DatePattern::YearMonthDay);
    info.SubjectCommonName = ByOid(subject, "2.5.4.3");
    info.SubjectOrganizationName = ByOid(subject, "2.5.4.10");
    info.SubjectCountryName = ByOid(subject, "2.5.4.6");
    info.SubjectRegion = ByOid(subject, "2.5.4.8");
    info.SubjectDistrict = ByOid(subject, "1.3.6.1.4.1.12156.2.2.5");
    info.SubjectCity = ByOid(subject, "2.5.4.7");
    info.SubjectStreet = ByOid(subject, "2.5.4.9");
    info.SubjectZip = ByOid(subject, "2.5.4.17");
    info.SubjectTitle = ByOid(subject, "2.5.4.12");
    info.SubjectOrganizationUnit = ByOid(subject, "2.5.4.11");
    info.SubjectSurName = ByOid(subject, "2.5.4.4");
    info.SubjectSubjectName = ByOid(subject, "2.5.4.41");
    info.SubjectCredentialDocum = Credential(extensions, "1.3.6.1.4.1.12156.2.2.2.1", "ProcurationType");
    info.SubjectCredentialNum = Credential(extensions, "1.3.6.1.4.1.12156.2.2.2.2", "ProcurationNumber");
    info.SubjectCredentialDate = CredentialDate(extensions, "1.3.6.1.4.1.12156.2.2.2.3", "ProcurationIssueDate");
    info.SubjectCredentialDateBegin =
        CredentialDate(extensions, "1.3.6.1.4.1.12156.2.2.2.4", "PrivilegesStartTime");
    info.SubjectCredentialDateEnd = CredentialDate(extensions, "1.3.6.1.4.1.12156.2.2.2.5", "PrivilegesEndTime");
    info.IssuerCommonName = ByOid(issuer, "2.5.4.3");
    info.IssuerOrganizationName = ByOid(issuer, "2.5.4.10");
    info.IssuerCountryName = ByOid(issuer, "2.5.4.6");
    info.IssuerRegion = ByOid(issuer, "2.5.4.8");
    info.IssuerCity = ByOid(issuer, "2.5.4.7");
    info.IssuerStreet = ByOid(issuer, "2.5.4.9");
    info.IssuerMail = ByOid(issuer, "1.2.840.113549.1.9.1");
    info.IssuerKeyldentifier = ByOid(extensions, "2.5.29.35");
    info.SubjectType = ByOid(extensions, "2.5.29.19");
    info.KeyUsage = ByOid(extensions, "2.5.29.15");
    info.Keyldentifier = ByOid(extensions, "2.5.29.14");
    info.ExtendedKeyUsage = ByOid(extensions, "2.5.29.37");
    // The listed order sets the priority; PassportSerial below works the same way.
    info.UNP = FirstNonEmpty(extensions, {"1.3.6.1.4.1.12156.2.2.18", "1.3.6.1.4.1.12656.104.3",
                                          "1.2.112.1.3.1.1.1.4.1", "1.2.112.1.2.1.1.1.1.2"});
    info.PassportSerial = FirstNonEmpty(extensions, {"1.3.6.1.4.1.12656.5.3", "1.2.112.1.2.1.1.1.1.1"});
    info.PassportInfo = ByOid(subject, "1.3.6.1.4.1.12156.2.2.17");
    info.PublicKey = AnsiText(publicKeyInfo.child("PublicKey"));
    // SignPublicKey is consulted only when PublicKey is missing or empty.
    if (info.PublicKey.empty())
        info.PublicKey = AnsiText(publicKeyInfo.child("SignPublicKey"));
    info.IncorporationForm = IncorporationForm(extensions);
    // True only when VELT-VisitorPermission exists under VELT-TradePermissions; its content and
    // attributes are not read.
    info.IsCanBeVisitor = static_cast<bool>(extensions.child("VELT-TradePermissions").child("VELT-VisitorPermission"));
    return info;
}

}  // namespace ardvion::signature
