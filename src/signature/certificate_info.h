#pragma once

#include "core/date_time.h"

#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace ardvion::signature {

// A certificate as the local crypto service describes it. Text fields hold what
// survives the Windows-1251 code page (the service's peers work in it);
// IDCertificate is kept whole. Dates are 0 when absent.
struct TCertificateInfo {
    std::string IDCertificate;
    core::DateTime ValidFrom;
    core::DateTime ValidTo;
    std::string SubjectCommonName;
    std::string SubjectOrganizationName;
    std::string SubjectCountryName;
    std::string SubjectRegion;
    std::string SubjectDistrict;
    std::string SubjectCity;
    std::string SubjectStreet;
    std::string SubjectZip;
    std::string SubjectTitle;
    std::string SubjectOrganizationUnit;
    std::string SubjectSurName;
    std::string SubjectSubjectName;
    std::string SubjectCredentialDocum;
    std::string SubjectCredentialNum;
    core::DateTime SubjectCredentialDate;
    core::DateTime SubjectCredentialDateBegin;
    core::DateTime SubjectCredentialDateEnd;
    std::string IssuerCommonName;
    std::string IssuerOrganizationName;
    std::string IssuerCountryName;
    std::string IssuerRegion;
    std::string IssuerCity;
    std::string IssuerStreet;
    std::string IssuerMail;
    std::string IssuerKeyldentifier;
    std::string SubjectType;
    std::string KeyUsage;
    std::string Keyldentifier;
    std::string ExtendedKeyUsage;
    std::string UNP;
    std::string PassportSerial;
    std::string PassportInfo;
    std::string PublicKey;
    std::string IncorporationForm;
    bool IsCanBeVisitor = false;

    // "<common name> (<organisation>) на период с <from> по <to> <issuer>".
    std::string CertSubjectName() const;
};

// Order of day, month and year in a date text of the service.
enum class DatePattern { YearMonthDay, DayMonthYear };

// A time of the service: "2024-3-5T9:07:03Z"; the first "T" stands for a blank,
// one trailing "Z" is dropped, the time of day may be missing. An empty text is 0;
// any other text that names no moment throws std::invalid_argument.
core::DateTime ParseCryptoServiceTime(std::string_view text, DatePattern pattern);

// The signing time as the service takes it: "2024-3-5T9:7:3Z", unconverted;
// moments before 2000 are sent as 2000-1-1T0:0:0Z, from 2128 on as
// 2127-12-31T23:59:59Z.
std::string FormatCryptoServiceTime(core::DateTime value);

// The text of an element: its first child's value, with line feeds and tabs
// trimmed from both ends unless nothing else is in it. No child gives "".
std::string ElementText(const pugi::xml_node& element);

// The first child element of any name with an attribute named "Oid" in any
// letter case whose value is exactly `oid`; an empty node when none.
pugi::xml_node FindByOid(const pugi::xml_node& parent, std::string_view oid);

// Reads a <Certificate> element of the service. A date that cannot be read
// throws std::invalid_argument.
TCertificateInfo ReadCertificateInfo(const pugi::xml_node& certificate);

}  // namespace ardvion::signature
