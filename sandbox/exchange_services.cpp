/*
 * Builds the exchange's SOAP interfaces (server directory, update, login, notices and trading) and
 * routes each call onto the Engine. Every interface pairs a path, name and namespace with a map
 * from operation name to a handler lambda that reads its parameters case-insensitively, asks the
 * engine and returns the answer's members in order. Refusals that the wire carries as faults are
 * thrown as OperationFault. Trading calls first pass Authenticate, then Engine::Call, and the
 * Reply is shaped by the operation's signature. Handlers hold the engine by reference, so the
 * engine must outlive the interfaces that ExchangeInterfaces returns.
 */
#include "sandbox/exchange_services.h"

#include "core/date_time.h"
#include "sandbox/engine.h"
#include "sandbox/signature_check.h"
#include "service/trading_client.h"
#include "service/trading_operations.h"
#include "service/trading_service.h"

#include <chrono>

namespace ardvion::sandbox {
namespace {

using service::Member;
using service::RpcMessage;
using service::Value;

// The directory, update and notice answers all use this text when the client sends no application
// identifier.
constexpr std::string_view SoftwareIdMissingText = "Не задан идентификатор приложения";

// Parameters and record fields are matched without regard to letter case, and a
// missing one keeps its type's empty value, as a Delphi server reads them.
std::string StringOf(const Value* value)
{
    // A missing value reads as an empty string.
    return value == nullptr ? std::string() : value->AsString();
}

std::int32_t IntOf(const Value* value)
{
    // A missing or nil value reads as 0.
    return value == nullptr || value->IsNil() ? 0 : value->AsInt();
}

std::string Parameter(const RpcMessage& call, std::string_view name)
{
    return StringOf(call.FindNoCase(name));
}

std::string Field(const Value* record, std::string_view name)
{
    return record == nullptr ? std::string() : StringOf(record->FindNoCase(name));
}

std::string WithBase(std::string text, std::string_view baseUrl)
{
    constexpr std::string_view Placeholder = "{BASE}";
    for (auto at = text.find(Placeholder); at != std::string::npos; at = text.find(Placeholder, at + baseUrl.size()))
        text.replace(at, Placeholder.size(), baseUrl);
    return text;
}

double DaysOf(ExchangeTime time)
{
    // Converts to the wire's date-time as a count of days.
    return core::DateTime::FromLocalTime(time).Days();
}

// ---- server directory ----

SoapInterface DirectoryInterface(Engine& engine, const std::string& baseUrl)
{
    SoapInterface directory{"/scripts/PathLoaderSrv.dll/soap/IPathLoaderSrv", "IPathLoaderSrv",
                            "urn:uPathLoaderIntf-IPathLoaderSrv", {}};
    // The handler copies baseUrl, so the string passed to ExchangeInterfaces need not live on.
    directory.operations["GetDllPathAndMenu"] = [&engine, baseUrl](const RpcMessage& call) {
        // Every menu identifier gets the same menu; reading it still refuses one of the wrong type.
        Parameter(call, "MenuID");
        if (Parameter(call, "SoftwareID").empty())
            return std::vector<Member>{{"return", Value::Boolean(false)}, {"Menu", Value::String("")},
                                       {"Paths", Value::String("")},
                                       {"Msg", Value::String(std::string(SoftwareIdMissingText))}};
        // Menu gets one caption per entry, and Paths gets one line per entry in the same order,
        // its paths separated by tabs. Two entries {"A", {"{BASE}/p", "q"}} and {"B", {"r"}} give
        // Menu "A\nB" and Paths "<base>/p\tq\nr".
        std::string menu, paths;
        for (const auto& entry : engine.Directory()) {
            menu += (menu.empty() ? "" : "\n") + entry.Caption;
            std::string line;
            for (std::size_t i = 0; i < entry.Paths.size(); ++i)
                line += (i == 0 ? "" : "\t") + WithBase(entry.Paths[i], baseUrl);
            paths += (paths.empty() ? "" : "\n") + line;
        }
        return std::vector<Member>{{"return", Value::Boolean(true)}, {"Menu", Value::String(menu)},
                                   {"Paths", Value::String(paths)}, {"Msg", Value::String("")}};
    };
    return directory;
}

// ---- update service ----

std::vector<Member> VersionAnswer(Engine& engine, std::string_view software, std::string_view version)
{
    // Without an identifier the engine is not asked, and the answer is ErrCode 1 with the
    // missing-identifier text.
    VersionCheck check{1, std::string(SoftwareIdMissingText)};
    if (!software.empty())
        check = engine.CheckVersion(version);
    // The same code is sent both as the return value and as iErrCode.
    return {{"return", Value::Int(check.ErrCode)}, {"strErrMsg", Value::String(check.ErrMsg)},
            {"iErrCode", Value::Int(check.ErrCode)}};
}

std::vector<Member> DownloadLinkAnswer(Engine& engine, std::string_view software, const std::string& baseUrl)
{
    if (software.empty())
        return {{"return", Value::String("")}, {"strErrMsg", Value::String(std::string(SoftwareIdMissingText))},
                {"iErrCode", Value::Int(1)}};
    // The stored download URL is sent with "{BASE}" replaced by the sandbox's own base address.
    return {{"return", Value::String(WithBase(engine.GetCurrentVersion().DownloadUrl, baseUrl))},
            {"strErrMsg", Value::String("")}, {"iErrCode", Value::Int(0)}};
}

SoapInterface UpdateInterface(Engine& engine, const std::string& baseUrl)
{
    SoapInterface update{"/soap/IUpdateSrv", "IUpdateSrv", "urn:UpdateSrvIntf-IUpdateSrv", {}};
    update.operations["CheckVersion"] = [&engine](const RpcMessage& call) {
        // Not needed for the answer, but decoded like every parameter: a wrong type is refused.
        IntOf(call.FindNoCase("iBaseType"));
        IntOf(call.FindNoCase("iSection"));
        return VersionAnswer(engine, Parameter(call, "strModuleName"), Parameter(call, "strVersion"));
    };
    update.operations["CheckVersionNew"] = [&engine](const RpcMessage& call) {
        // The newer form carries the identifier under strSoftwareID and takes no section or base
        // type.
        return VersionAnswer(engine, Parameter(call, "strSoftwareID"), Parameter(call, "strVersion"));
    };
    update.operations["GetDownloadLink"] = [&engine, baseUrl](const RpcMessage& call) {
        IntOf(call.FindNoCase("iSection"));  // decoded only to refuse a wrong type
        return DownloadLinkAnswer(engine, Parameter(call, "strModuleName"), baseUrl);
    };
    update.operations["GetDownloadLinkNew"] = [&engine, baseUrl](const RpcMessage& call) {
        return DownloadLinkAnswer(engine, Parameter(call, "strSoftwareID"), baseUrl);
    };
    return update;
}

// ---- login service ----

Value AuthorizedUserRecord(const AuthorizedUser& user)
{
    // A successful login always reports ErrorCode 0, with no warning and no language.
    Value record = Value::Struct({"urn:LoginClasses", "TAuthorizedUserData"});
    record.Add("SessionKey", Value::String(user.SessionKey));
    record.Add("IDTrader", Value::Int(user.TraderId));
    record.Add("IDFirm", Value::Int(user.FirmId));
    record.Add("IDRole", Value::Int(user.Role));
    record.Add("ErrorCode", Value::Int(0));
    record.Add("WarningMessage", Value::String(""));
    record.Add("IDLanguage", Value::String(""));
    return record;
}

Value SignerCertificateRecord(const SignerCertificate& signer)
{
    const service::QName oidRecord{"urn:CryptoClasses", "TCertificateOIDRec"};
    // Only the serial number, validity and provider type come from the certificate; the public key
    // is empty and the subject and issuer lists are empty arrays of the OID record type.
    Value record = Value::Struct({"urn:CryptoClasses", "TSignerCertificateData"});
    record.Add("SerialNumber", Value::String(signer.SerialNumber));
    record.Add("PublicKey", Value::String(""));
    record.Add("ValidFrom", Value::Double(signer.ValidFrom));
    record.Add("ValidTo", Value::Double(signer.ValidTo));
    record.Add("ProviderType", Value::Int(signer.ProviderType));
    record.Add("SubjectInfo", Value::Array(oidRecord));
    record.Add("IssuerInfo", Value::Array(oidRecord));
    return record;
}

SoapInterface LoginInterface(Engine& engine)
{
    // Served under the path of the login server, as the terminal calls it.
    SoapInterface login{"/soap/ILoginSRV", "ILogin", "urn:LoginIntf-ILogin", {}};
    login.operations["GetServerDateTime"] = [&engine](const RpcMessage&) {
        return std::vector<Member>{{"return", Value::Double(DaysOf(engine.Now()))}};
    };
    login.operations["GetServerUTCDateTime"] = [&engine](const RpcMessage&) {
        // The offset comes from the machine's real clock, not the engine's injected one. An
        // exchange time of 15:00 at an offset of +3 hours is sent as 12:00.
        const auto offset = core::UtcOffset(std::chrono::system_clock::now());
        const ExchangeTime utc = engine.Now() - std::chrono::duration_cast<std::chrono::milliseconds>(offset);
        return std::vector<Member>{{"ServerDateTime", Value::Double(DaysOf(utc))}};
    };
    login.operations["LoginByPassword"] = [&engine](const RpcMessage& call) {
        const Value* data = call.FindNoCase("AuthorisationData");
        const LoginResult result = engine.LoginByPassword(Field(data, "Login"), Field(data, "Password"));
        // A refused login is answered as a fault that carries the engine's Russian reason.
        if (!result.Ok)
            throw OperationFault(result.Error);
        return std::vector<Member>{{"AuthorizedUserData", AuthorizedUserRecord(result.User)}};
    };
    login.operations["GetTempKey"] = [&engine](const RpcMessage&) {
        return std::vector<Member>{{"TempKey", Value::String(engine.IssueTempKey())}};
    };
    login.operations["LoginByElectronicSignature"] = [&engine](const RpcMessage& call) {
        const Value* data = call.FindNoCase("AuthorisationData");
        const std::string tempKey = Field(data, "TempKey");
        // The signature over the temporary key is checked here, and the certificate subject it
        // yields is what LoginBySignature looks up the trader by.
        const SignerCertificate signer = VerifySignedTempKey(Field(data, "TempKeySignature"), tempKey);
        const LoginResult result = engine.LoginBySignature(tempKey, signer.Subject);
        if (!result.Ok)
            throw OperationFault(result.Error);
        return std::vector<Member>{{"AuthorizedUserData", AuthorizedUserRecord(result.User)},
                                   {"SignerCertificateData", SignerCertificateRecord(signer)}};
    };
    // Both SMS login operations share this handler, which always answers with a fault.
    const auto smsLogin = [](const RpcMessage&) -> std::vector<Member> {
        throw OperationFault("Вход по коду из SMS учебной биржей не поддерживается");
    };
    login.operations["GetTempCode"] = smsLogin;
    login.operations["LogInBySMSCode"] = smsLogin;
    return login;
}

// ---- notice service ----

SoapInterface NoticeInterface(Engine& engine)
{
    SoapInterface notices{"/soap/IVELTInfo", "IVELTInfo", "urn:VELTInfoIntf-IVELTInfo", {}};
    notices.operations["GetNotices"] = [&engine](const RpcMessage& call) {
        // A request without the Request parameter is answered false, with the missing-identifier
        // text in Response.
        if (Parameter(call, "Request").empty())
            return std::vector<Member>{{"return", Value::Boolean(false)},
                                       {"Response", Value::String(std::string(SoftwareIdMissingText))}};
        std::string text;
        for (const auto& notice : engine.Notices())
            text += (text.empty() ? "" : "\n") + notice;
        return std::vector<Member>{{"return", Value::Boolean(true)}, {"Response", Value::String(text)}};
    };
    return notices;
}

// ---- trading service ----

// The session key travels in this header, qualified by the trading types' namespace;
// a Delphi server takes an entry of another name or namespace for another header.
constexpr std::string_view AuthHeaderName = "TAuthHeader";

CallContext Authenticate(Engine& engine, const RpcMessage& call)
{
    // The key is the Account field of the TAuthHeader header. A missing header, a missing field or
    // an empty key all fault with NotRegisteredText before the engine is asked.
    const Value* header = call.Header(service::TradingTypesNamespace, AuthHeaderName);
    const std::string key = header == nullptr ? std::string() : StringOf(header->FindNoCase("Account"));
    if (key.empty())
        throw OperationFault(std::string(NotRegisteredText));
    const KeyCheck check = engine.ResolveSessionKey(key);
    // An unknown or expired key faults with the engine's reason when it gives one, so that the
    // terminal sees a lost registration.
    if (check.State != KeyCheck::Status::Valid)
        throw OperationFault(check.Message.empty() ? std::string(NotRegisteredText) : check.Message);
    return {check.TraderId, key};
}

std::vector<Member> TradingAnswer(Engine& engine, service::TradingOperation operation, const RpcMessage& call)
{
    using service::TradingSignature;
    const CallContext context = Authenticate(engine, call);
    const TradingSignature signature = service::SignatureOf(operation);
    // Authentication runs first, so an unsupported operation still needs a valid key; the engine
    // is never called for it.
    if (signature == TradingSignature::NotCalled)
        throw OperationFault("Операция " + std::string(service::OperationName(operation))
                             + " не поддерживается учебной биржей");

    const Reply reply = engine.Call(operation, context, Parameter(call, "Request"));
    // Time operations return only the exchange time as days; every other signature returns the
    // Boolean result, and ErrMsg and ErrCode are always last.
    if (signature == TradingSignature::TimeAsDouble)
        return {{"return", Value::Double(reply.Time)}};

    std::vector<Member> parts{{"return", Value::Boolean(reply.Ok)}};
    // Commands and ResetInterface have no Response part.
    if (signature != TradingSignature::Command && signature != TradingSignature::ResetInterface)
        parts.push_back({"Response", Value::String(reply.Response)});
    if (signature == TradingSignature::SaleDemands) {
        parts.push_back({"AllCount", Value::Int(reply.AllCount)});
        parts.push_back({"FindCount", Value::Int(reply.FindCount)});
    } else if (signature == TradingSignature::DealsPages) {
        parts.push_back({"Response1", Value::String(reply.Response1)});
    }
    parts.push_back({"ErrMsg", Value::String(reply.ErrMsg)});
    parts.push_back({"ErrCode", Value::Int(reply.ErrCode)});
    return parts;
}

SoapInterface TradingInterface(Engine& engine)
{
    SoapInterface trading{"/soap/ITARN_SERV_WH", "ITARN_SERV_WH", "urn:UServiceWH-ITARN_SERV_WH", {},
                          {{std::string(service::TradingTypesNamespace), std::string(AuthHeaderName)}}};
    // Each name's index is cast to the operation enum, so TradingOperationNames must list the
    // names in the enum's order.
    for (std::size_t i = 0; i < service::TradingOperationNames.size(); ++i) {
        const auto operation = static_cast<service::TradingOperation>(i);
        trading.operations[std::string(service::TradingOperationNames[i])] =
            [&engine, operation](const RpcMessage& call) { return TradingAnswer(engine, operation, call); };
    }
    return trading;
}

}  // namespace

// One interface per service, each under its own path; the directory and update handlers keep a
// copy of baseUrl for "{BASE}" substitution.
std::vector<SoapInterface> ExchangeInterfaces(Engine& engine, std::string baseUrl)
{
    std::vector<SoapInterface> interfaces;
    interfaces.push_back(DirectoryInterface(engine, baseUrl));
    interfaces.push_back(UpdateInterface(engine, baseUrl));
    interfaces.push_back(LoginInterface(engine));
    interfaces.push_back(NoticeInterface(engine));
    interfaces.push_back(TradingInterface(engine));
    return interfaces;
}

}  // namespace ardvion::sandbox
