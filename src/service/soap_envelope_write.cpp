#include "service/soap_envelope.h"

#include "service/soap_detail.h"

#include <array>
#include <deque>
#include <stdexcept>
#include <utility>

namespace ardvion::service {

namespace {

constexpr std::string_view kEnvelopeStart =
    "<?xml version=\"1.0\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">";
constexpr std::string_view kEnvelopeEnd = "</SOAP-ENV:Envelope>";
constexpr std::string_view kEncodingStyle =
    " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"";

// Length of the well-formed UTF-8 sequence at text[pos] when it encodes a
// character XML may carry; 0 otherwise.
std::size_t XmlCharLength(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[pos + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool notXmlChar =
        (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF;
    return overlong || notXmlChar ? 0 : length;
}

enum class BadCharacters {
    Refuse,   // data: sending it damaged would change what the peer receives
    Replace,  // fault texts: a fault must always be writable
};

// ASCII bytes written as they are: printable but for the escaped ones, and tab
// and line feed.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> bytes{};
    for (int byte = 0x20; byte < 0x80; ++byte) {
        bytes[byte] = true;
    }
    for (const char c : {'&', '<', '>', '"'}) {
        bytes[static_cast<unsigned char>(c)] = false;
    }
    bytes['\t'] = bytes['\n'] = true;
    return bytes;
}();

// Escaped for element content and double-quoted attribute values alike. A CR
// is written as a reference so that the reader's line-end normalisation keeps it.
void AppendEscaped(std::string& out, std::string_view text, BadCharacters bad = BadCharacters::Refuse)
{
    // Characters that need nothing are copied a run at a time; the common ones
    // (printable ASCII and two-byte UTF-8, which is always a character XML may
    // carry) are passed over without the full check.
    std::size_t run = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        const auto byte = static_cast<unsigned char>(c);
        if (kPlainBytes[byte]) {
            ++pos;
            continue;
        }
        if (byte >= 0xC2 && byte <= 0xDF && pos + 1 < text.size()
            && (static_cast<unsigned char>(text[pos + 1]) & 0xC0) == 0x80) {
            pos += 2;
            continue;
        }
        std::string_view escape;
        switch (c) {
        case '&': escape = "&amp;"; break;
        case '<': escape = "&lt;"; break;
        case '>': escape = "&gt;"; break;
        case '"': escape = "&quot;"; break;
        case '\r': escape = "&#13;"; break;
        default: break;
        }
        if (escape.empty()) {
            const std::size_t length = XmlCharLength(text, pos);
            if (length > 0) {
                pos += length;
                continue;
            }
            if (bad == BadCharacters::Refuse) {
                throw std::invalid_argument(
                    "Текст содержит символ, который нельзя передать в XML (байт " +
                    std::to_string(static_cast<unsigned char>(c)) + " в позиции " +
                    std::to_string(pos + 1) + ")");
            }
            escape = "?";
        }
        out.append(text, run, pos - run).append(escape);
        run = ++pos;
    }
    out.append(text, run, text.size() - run);
}

// The namespace declarations of one element (Header or Body): a namespace gets
// a prefix NS1, NS2, ... at its first use, numbered across the document.
class NamespaceScope {
public:
    explicit NamespaceScope(int& counter) : m_counter(counter) {}

    // Empty for no namespace.
    const std::string& Prefix(const std::string& ns)
    {
        static const std::string none;
        if (ns.empty()) {
            return none;
        }
        for (const auto& [knownNs, prefix] : m_prefixes) {
            if (knownNs == ns) {
                return prefix;
            }
        }
        for (const auto& [fixedNs, fixedPrefix] : kFixedPrefixes) {
            if (ns == fixedNs) {
                return m_prefixes.emplace_back(ns, std::string(fixedPrefix)).second;
            }
        }
        std::string prefix = "NS" + std::to_string(++m_counter);
        m_declarations += " xmlns:" + prefix + "=\"";
        AppendEscaped(m_declarations, ns);
        m_declarations += '"';
        return m_prefixes.emplace_back(ns, std::move(prefix)).second;
    }

    std::string Text(const QName& name)
    {
        std::string text;
        AppendText(text, name);
        return text;
    }

    void AppendText(std::string& out, const QName& name)
    {
        const std::string& prefix = Prefix(name.ns);
        if (!prefix.empty()) {
            out.append(prefix).append(1, ':');
        }
        out += name.name;
    }

    const std::string& Declarations() const { return m_declarations; }

private:
    static constexpr std::pair<std::string_view, std::string_view> kFixedPrefixes[] = {
        {kSoapEnvelopeNs, "SOAP-ENV"},
        {kXsdNs, "xsd"},
        {kXsiNs, "xsi"},
        {kSoapEncodingNs, "SOAP-ENC"},
    };

    int& m_counter;
    // Every namespace met, the fixed ones too; a deque keeps the prefixes
    // handed out in place as it grows.
    std::deque<std::pair<std::string, std::string>> m_prefixes;
    std::string m_declarations;
};

// Writes values as elements of one scope. In the Body, structs become
// multi-reference targets appended after the call element, in the order they
// are met (a nested struct after its parent); in the Header they stay inline.
class ValueWriter {
public:
    ValueWriter(NamespaceScope& scope, int& objectCounter, bool multiRefStructs)
        : m_scope(scope), m_objectCounter(objectCounter), m_multiRefStructs(multiRefStructs)
    {
    }

    void Write(std::string& out, const std::string& element, const Value& value, bool typed = true)
    {
        switch (value.Kind()) {
        case ValueKind::Nil:
            out.append(1, '<').append(element).append(" xsi:nil=\"true\"/>");
            break;
        case ValueKind::Scalar:
            out.append(1, '<').append(element);
            if (typed && !value.Type().name.empty()) {
                out += " xsi:type=\"";
                m_scope.AppendText(out, value.Type());
                out += '"';
            }
            if (value.Text().empty()) {
                out += "/>";
            } else {
                out += '>';
                AppendEscaped(out, value.Text());
                out.append("</").append(element).append(1, '>');
            }
            break;
        case ValueKind::Struct:
            WriteStruct(out, element, value);
            break;
        case ValueKind::Array:
            WriteArray(out, element, value);
            break;
        }
    }

    // The targets in id order, to follow the call element.
    void AppendMultiRefs(std::string& out) const
    {
        for (const std::string& target : m_multiRefs) {
            out += target;
        }
    }

private:
    void WriteStruct(std::string& out, const std::string& element, const Value& value)
    {
        // Every object takes an id, also those written inline (as Delphi counts).
        const std::string id = std::to_string(++m_objectCounter);
        if (!m_multiRefStructs || value.Type().name.empty()) {
            std::string start = "<" + element;
            if (!value.Type().name.empty()) {
                start += " xsi:type=\"" + m_scope.Text(value.Type()) + "\"";
            }
            WriteElement(out, start, element, value);
            return;
        }
        out += "<" + element + " href=\"#" + id + "\"/>";
        const std::size_t slot = m_multiRefs.size();
        m_multiRefs.emplace_back();
        const std::string typeName = m_scope.Text(value.Type());
        std::string target;
        WriteElement(target, "<" + typeName + " id=\"" + id + "\" xsi:type=\"" + typeName + "\"",
                     typeName, value);
        m_multiRefs[slot] = std::move(target);
    }

    void WriteArray(std::string& out, const std::string& element, const Value& value)
    {
        const QName& itemType = value.Type();
        const std::string start =
            "<" + element + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"" +
            (itemType.name.empty() ? std::string("xsd:anyType") : m_scope.Text(itemType)) + "[" +
            std::to_string(value.Members().size()) + "]\"";
        WriteElement(out, start, element, value);
    }

    // `start` is the open start tag; members as children, or "/>" when there are none.
    void WriteElement(std::string& out, const std::string& start, const std::string& element,
                      const Value& value)
    {
        out += start;
        if (value.Members().empty()) {
            out += "/>";
            return;
        }
        out += ">";
        const bool isArray = value.Kind() == ValueKind::Array;
        for (const Member& member : value.Members()) {
            // Array items are all "item"; scalar items go without xsi:type.
            Write(out, isArray ? std::string("item") : member.name, member.value, !isArray);
        }
        out += "</" + element + ">";
    }

    NamespaceScope& m_scope;
    int& m_objectCounter;
    bool m_multiRefStructs;
    std::vector<std::string> m_multiRefs;
};

std::string WriteEnvelope(const RpcMessage& message, const std::string& callElement)
{
    int prefixCounter = 0;
    int objectCounter = 0;
    std::string out(kEnvelopeStart);
    if (!message.headers.empty()) {
        NamespaceScope scope(prefixCounter);
        ValueWriter writer(scope, objectCounter, false);
        std::string headers;
        for (const Member& header : message.headers) {
            writer.Write(headers, scope.Text({header.value.Type().ns, header.name}), header.value);
        }
        out += "<SOAP-ENV:Header";
        out += kEncodingStyle;
        out += scope.Declarations() + ">" + headers + "</SOAP-ENV:Header>";
    }
    NamespaceScope scope(prefixCounter);
    ValueWriter writer(scope, objectCounter, true);
    const std::string callTag = scope.Text({message.ns, callElement});
    std::string body = "<" + callTag + ">";
    for (const Member& part : message.parts) {
        writer.Write(body, part.name, part.value);
    }
    body.append("</").append(callTag).append(1, '>');
    writer.AppendMultiRefs(body);
    // The body is written before its declarations are known, so it is copied
    // once, into room made for it; an answer can run to megabytes.
    out.reserve(out.size() + scope.Declarations().size() + body.size() + 200);
    out.append("<SOAP-ENV:Body").append(kEncodingStyle).append(scope.Declarations()).append(1, '>');
    out.append(body).append("</SOAP-ENV:Body>").append(kEnvelopeEnd);
    return out;
}

}  // namespace

std::string SoapAction(std::string_view ns, std::string_view operation)
{
    return std::string(ns) + "#" + std::string(operation);
}

std::string SoapActionNamespace(std::string_view headerValue)
{
    headerValue = detail::TrimBlanks(headerValue);
    if (headerValue.size() >= 2 && headerValue.front() == '"' && headerValue.back() == '"') {
        headerValue = headerValue.substr(1, headerValue.size() - 2);
    }
    return std::string(headerValue.substr(0, headerValue.find('#')));
}

std::string WriteRequest(const RpcMessage& call)
{
    return WriteEnvelope(call, call.operation);
}

std::string WriteResponse(const RpcMessage& answer)
{
    return WriteEnvelope(answer, answer.operation + "Response");
}

std::string WriteFault(std::string_view faultString, std::string_view faultCode)
{
    std::string out(kEnvelopeStart);
    out += "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>";
    AppendEscaped(out, faultCode, BadCharacters::Replace);
    out += "</faultcode><faultstring>";
    AppendEscaped(out, faultString, BadCharacters::Replace);
    out += "</faultstring><faultactor/></SOAP-ENV:Fault></SOAP-ENV:Body>";
    out += kEnvelopeEnd;
    return out;
}

std::string WriteDispatchFault(std::string_view faultString)
{
    // Delphi's dispatcher builds this text by formatting and inserts the message
    // unescaped, which breaks the XML for "&" or "<"; it is escaped here.
    std::string out =
        "<?xml version=\"1.0\" encoding='UTF-8'?> <SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" ><SOAP-ENV:Body> "
        "<SOAP-ENV:Fault> <faultcode>SOAP-ENV:Server</faultcode><faultstring>";
    AppendEscaped(out, faultString, BadCharacters::Replace);
    out += "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

int FaultHttpStatus(FaultOrigin origin, bool successForFault)
{
    return origin == FaultOrigin::Dispatch && !successForFault ? 500 : 200;
}

}  // namespace ardvion::service
