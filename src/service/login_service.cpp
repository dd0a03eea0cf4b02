/*
 * Implements the login client: each operation builds a message in the login namespace through
 * LoginCall, posts it with CallRpc to m_endpoint, and maps the answer's parts back onto the plain
 * structs. The helpers convert those structs to and from SOAP Values, reading fields by name in
 * any letter case. A missing field reads as empty text or 0, but a missing required part throws.
 * Only SetLoginURL assigns m_endpoint, so it must run before any call.
 */
#include "service/login_service.h"

#include "core/trim.h"
#include "service/errors.h"
#include "service/soap_call.h"

namespace ardvion::service {

namespace {

// An absent field gives an empty string rather than an error.
std::string FieldText(const Value& record, std::string_view name)
{
    const Value* field = record.FindNoCase(name);
    return field ? field->AsString() : std::string();
}

// An absent field gives 0, so an ID the answer omits reads as 0.
int FieldInt(const Value& record, std::string_view name)
{
    const Value* field = record.FindNoCase(name);
    return field ? field->AsInt() : 0;
}

double FieldDouble(const Value& record, std::string_view name)
{
    const Value* field = record.FindNoCase(name);
    return field ? field->AsDouble() : 0;
}

// A missing or nil part raises TransportError with MalformedMessage, naming the part and the
// operation. Callers therefore never get a login result filled with defaults.
const Value& RequiredPart(const RpcMessage& answer, std::string_view name)
{
    const Value* part = answer.FindNoCase(name);
    if (!part || part->IsNil())
        throw TransportError("В ответе службы входа нет параметра " + std::string(name) + " операции " +
                                 answer.operation,
                             TransportFailure::MalformedMessage);
    return *part;
}

// The AuthorizedUserData in-out parameter goes out as this typed struct with no members, and the
// server fills it in its answer.
Value EmptyAuthorizedUserData()
{
    return Value::Struct({std::string(LoginTypesNamespace), "TAuthorizedUserData"});
}

// The record itself is required, but each absent field inside it falls back to empty text or 0.
TAuthorizedUserData ReadAuthorizedUserData(const RpcMessage& answer)
{
    const Value& record = RequiredPart(answer, "AuthorizedUserData");
    TAuthorizedUserData data;
    data.SessionKey = FieldText(record, "SessionKey");
    data.IDTrader = FieldInt(record, "IDTrader");
    data.IDFirm = FieldInt(record, "IDFirm");
    data.IDRole = FieldInt(record, "IDRole");
    data.ErrorCode = FieldInt(record, "ErrorCode");
    data.WarningMessage = FieldText(record, "WarningMessage");
    data.IDLanguage = FieldText(record, "IDLanguage");
    return data;
}

// Entries become TCertificateOIDRec structs in list order. An empty list still yields an empty
// typed array, not an omitted member.
Value CertificateOIDs(const TArrayOfCertificateOIDs& oids)
{
    Value array = Value::Array({std::string(CryptoTypesNamespace), "TCertificateOIDRec"});
    for (const auto& oid : oids) {
        Value item = Value::Struct({std::string(CryptoTypesNamespace), "TCertificateOIDRec"});
        item.Add("OIDName", Value::String(oid.OIDName));
        item.Add("OIDValue", Value::String(oid.OIDValue));
        array.Append(std::move(item));
    }
    return array;
}

// A null array, meaning the member was absent, gives an empty list. Nil items are skipped, so
// three items with one nil give two records.
TArrayOfCertificateOIDs ReadCertificateOIDs(const Value* array)
{
    TArrayOfCertificateOIDs oids;
    if (!array)
        return oids;
    for (const auto& item : array->Members())
        if (!item.value.IsNil())
            oids.push_back({FieldText(item.value, "OIDName"), FieldText(item.value, "OIDValue")});
    return oids;
}

Value SignerCertificateRecord(const TSignerCertificateData& data)
{
    Value record = Value::Struct({std::string(CryptoTypesNamespace), "TSignerCertificateData"});
    record.Add("SerialNumber", Value::String(data.SerialNumber));
    record.Add("PublicKey", Value::String(data.PublicKey));
    record.Add("ValidFrom", Value::Double(data.ValidFrom));
    record.Add("ValidTo", Value::Double(data.ValidTo));
    record.Add("ProviderType", Value::Int(data.ProviderType));
    record.Add("SubjectInfo", CertificateOIDs(data.SubjectInfo));
    record.Add("IssuerInfo", CertificateOIDs(data.IssuerInfo));
    return record;
}

// A missing or nil record yields a default TSignerCertificateData: empty strings, zeros and empty
// lists.
TSignerCertificateData ReadSignerCertificateData(const Value* record)
{
    TSignerCertificateData data;
    if (!record || record->IsNil())
        return data;
    data.SerialNumber = FieldText(*record, "SerialNumber");
    data.PublicKey = FieldText(*record, "PublicKey");
    data.ValidFrom = FieldDouble(*record, "ValidFrom");
    data.ValidTo = FieldDouble(*record, "ValidTo");
    data.ProviderType = FieldInt(*record, "ProviderType");
    data.SubjectInfo = ReadCertificateOIDs(record->FindNoCase("SubjectInfo"));
    data.IssuerInfo = ReadCertificateOIDs(record->FindNoCase("IssuerInfo"));
    return data;
}

// The parts keep the order given, which must be the operation's declaration order.
RpcMessage LoginCall(std::string_view operation, std::vector<Member> parts)
{
    RpcMessage call;
    call.ns = LoginNamespace;
    call.operation = operation;
    call.parts = std::move(parts);
    return call;
}

}  // namespace

std::string LoginEndpoint(std::string_view loginUrl)
{
    return std::string(core::Trim(loginUrl)) + std::string(LoginServicePath);
}

LoginClient::LoginClient(TransportSettings settings) : m_transport(std::move(settings)) {}

void LoginClient::SetLoginURL(std::string_view loginUrl)
{
    m_endpoint = LoginEndpoint(loginUrl);
}

void LoginClient::SetProxy(const ProxySettings& proxy)
{
    m_transport.SetProxy(proxy);
}

void LoginClient::SetCancellationToken(std::shared_ptr<const CancellationToken> token)
{
    m_transport.SetCancellationToken(std::move(token));
}

// Return() takes the part named return or Result, else the only part. An absent or nil result
// throws rather than returning 0, which would read as 30 December 1899.
double LoginClient::GetServerDateTime()
{
    const RpcMessage answer = CallRpc(m_transport, m_endpoint, LoginCall("GetServerDateTime", {}));
    const Value* result = answer.Return();
    if (!result || result->IsNil())
        throw TransportError("В ответе GetServerDateTime нет результата", TransportFailure::MalformedMessage);
    return result->AsDouble();
}

// Sends the credentials and then the empty AuthorizedUserData. The Password field goes out exactly
// as given; no digest is computed here.
TAuthorizedUserData LoginClient::LoginByPassword(const TAuthorisationData& authorisationData)
{
    Value data = Value::Struct({std::string(LoginTypesNamespace), "TAuthorisationData"});
    data.Add("Login", Value::String(authorisationData.Login));
    data.Add("Password", Value::String(authorisationData.Password));
    data.Add("IDApplication", Value::String(authorisationData.IDApplication));
    data.Add("ApplicationVersion", Value::String(authorisationData.ApplicationVersion));
    const RpcMessage answer =
        CallRpc(m_transport, m_endpoint,
                LoginCall("LoginByPassword", {{"AuthorisationData", std::move(data)},
                                              {"AuthorizedUserData", EmptyAuthorizedUserData()}}));
    return ReadAuthorizedUserData(answer);
}

std::string LoginClient::GetTempKey()
{
    // TempKey is an in-out parameter, so it goes out as an empty string, and the key is read back
    // from the part of the same name. A missing or nil part throws.
    const RpcMessage answer =
        CallRpc(m_transport, m_endpoint, LoginCall("GetTempKey", {{"TempKey", Value::String("")}}));
    return RequiredPart(answer, "TempKey").AsString();
}

TAuthorizedUserData LoginClient::LoginByElectronicSignature(const TAuthorisationDataEDS& authorisationData,
                                                            TSignerCertificateData& signerCertificateData)
{
    Value data = Value::Struct({std::string(LoginTypesNamespace), "TAuthorisationDataEDS"});
    data.Add("TempKey", Value::String(authorisationData.TempKey));
    data.Add("TempKeySignature", Value::String(authorisationData.TempKeySignature));
    data.Add("IDApplication", Value::String(authorisationData.IDApplication));
    data.Add("ApplicationVersion", Value::String(authorisationData.ApplicationVersion));
    const RpcMessage answer =
        CallRpc(m_transport, m_endpoint,
                LoginCall("LoginByElectronicSignature",
                          {{"AuthorisationData", std::move(data)},
                           {"AuthorizedUserData", EmptyAuthorizedUserData()},
                           {"SignerCertificateData", SignerCertificateRecord(signerCertificateData)}}));
    // The user data is read first, so if it is missing, the throw leaves the caller's
    // signerCertificateData untouched. After that, an answer without SignerCertificateData resets
    // it to defaults rather than keeping what was sent.
    TAuthorizedUserData user = ReadAuthorizedUserData(answer);
    signerCertificateData = ReadSignerCertificateData(answer.FindNoCase("SignerCertificateData"));
    return user;
}

}  // namespace ardvion::service
