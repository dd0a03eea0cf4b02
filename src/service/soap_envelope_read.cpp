#include "service/soap_envelope.h"

#include "service/soap_detail.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace ardvion::service {

namespace {

using detail::EqualsNoCase;
using detail::ThrowMalformed;
using detail::TrimBlanks;
using pugi::xml_node;

// Nesting of values, counting each reference followed; deeper data is refused
// rather than read by unbounded recursion.
constexpr int kMaxDepth = 64;

// Read without references, a message costs memory in proportion to its own
// elements. Only an element referred to more than once is copied again, so the
// copies are what is bounded: their footprint may reach this many times the
// message's size, plus a floor that lets a small message share freely.
constexpr std::size_t kCopyFactor = 2;
constexpr std::size_t kCopyFloorBytes = 1024 * 1024;

bool IsXsiNs(std::string_view ns)
{
    return ns == kXsiNs || ns == "http://www.w3.org/2000/10/XMLSchema-instance" ||
           ns == "http://www.w3.org/1999/XMLSchema-instance";
}

// Older schema namespaces name the same builtin types; one spelling is kept.
std::string_view NormalisedNs(std::string_view ns)
{
    if (ns == "http://www.w3.org/2000/10/XMLSchema" || ns == "http://www.w3.org/1999/XMLSchema") {
        return kXsdNs;
    }
    return ns;
}

// A name with more than one colon is no qualified name; its last part is
// taken for the local name, so that what is read is written back the same.
std::string_view PrefixOf(std::string_view qualified)
{
    const auto colon = qualified.rfind(':');
    return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

std::string_view LocalOf(std::string_view qualified)
{
    const auto colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The URI bound to a prefix in scope at `node` (a prefix may be bound again on
// any element); empty for no namespace.
std::string_view ResolvePrefix(xml_node node, std::string_view prefix)
{
    for (; node; node = node.parent()) {
        for (const pugi::xml_attribute attribute : node.attributes()) {
            const std::string_view name = attribute.name();
            if (prefix.empty() ? name == "xmlns"
                               : name.size() == prefix.size() + 6 && name.starts_with("xmlns:") &&
                                     name.substr(6) == prefix) {
                return attribute.value();
            }
        }
    }
    return {};
}

std::string_view NamespaceOf(xml_node element)
{
    return ResolvePrefix(element, PrefixOf(element.name()));
}

bool Is(xml_node element, std::string_view ns, std::string_view local)
{
    return LocalOf(element.name()) == local && NamespaceOf(element) == ns;
}

// A name without a colon as XML names go (ASCII letters, digits and the few
// marks, anything beyond ASCII), the test loose but enough to keep out what
// could not be written back as it was read.
bool IsNcName(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) {
            return false;
        }
    }
    return true;
}

// A text that is no qualified name names no type.
QName ResolveQName(xml_node element, std::string_view text)
{
    text = TrimBlanks(text);
    const std::string_view prefix = PrefixOf(text);
    const std::string_view local = LocalOf(text);
    if (!IsNcName(local) || (!prefix.empty() && !IsNcName(prefix))) {
        return {};
    }
    return {std::string(NormalisedNs(ResolvePrefix(element, prefix))), std::string(local)};
}

xml_node FirstElementChild(xml_node node)
{
    for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return child;
        }
    }
    return {};
}

xml_node NextElementSibling(xml_node node)
{
    for (xml_node next = node.next_sibling(); next; next = next.next_sibling()) {
        if (next.type() == pugi::node_element) {
            return next;
        }
    }
    return {};
}

xml_node ChildByLocalName(xml_node node, std::string_view local)
{
    for (xml_node child = FirstElementChild(node); child; child = NextElementSibling(child)) {
        if (LocalOf(child.name()) == local) {
            return child;
        }
    }
    return {};
}

std::string TextOf(xml_node element)
{
    std::string text;
    for (xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

// The start of a body quoted in an error, cut on a character boundary.
std::string Excerpt(std::string_view body)
{
    constexpr std::size_t limit = 512;
    if (body.size() <= limit) {
        return std::string(body);
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(body.substr(0, end)) + "…";
}

// One parsed envelope and the values read from it. References are resolved
// against every element with an unqualified id, wherever it stands; the index
// is built at the first reference.
class EnvelopeReader {
public:
    // `what` names the message in errors: "Ответ сервера" or "Запрос". The
    // text is parsed where it lies, so the reader takes it over.
    EnvelopeReader(std::string text, std::string_view what) : m_text(std::move(text))
    {
        if (m_text.size() > kMaxEnvelopeBytes) {
            ThrowMalformed(std::string(what) + " слишком велик: " + std::to_string(m_text.size()) +
                           " байт");
        }
        // Parsing in place cuts names short in the text; errors quote it as it came.
        const std::string excerpt = Excerpt(m_text);
        const pugi::xml_parse_result parsed = m_document.load_buffer_inplace(
            m_text.data(), m_text.size(),
            pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype);
        if (!parsed) {
            ThrowMalformed(std::string(what) + " не является документом XML (" +
                           parsed.description() + ", позиция " + std::to_string(parsed.offset) +
                           "): " + excerpt);
        }
        // A SOAP message carries no DTD; its entities would otherwise be left
        // in the values as text.
        for (const xml_node child : m_document.children()) {
            if (child.type() == pugi::node_doctype) {
                ThrowMalformed(std::string(what) +
                               " содержит объявление типа документа (DTD), недопустимое в SOAP");
            }
        }
        m_copyBudget = kCopyFactor * m_text.size() + kCopyFloorBytes;
        const xml_node envelope = m_document.document_element();
        for (xml_node child = FirstElementChild(envelope); child; child = NextElementSibling(child)) {
            if (Is(child, kSoapEnvelopeNs, "Header") && !m_header && !m_body) {
                m_header = child;
            } else if (Is(child, kSoapEnvelopeNs, "Body") && !m_body) {
                m_body = child;
            }
        }
        if (!Is(envelope, kSoapEnvelopeNs, "Envelope") || !m_body) {
            ThrowMalformed(std::string(what) + " не является конвертом SOAP 1.1: " + excerpt);
        }
    }

    xml_node Body() const { return m_body; }

    RpcMessage ReadCall(xml_node callElement)
    {
        RpcMessage message;
        message.ns = NamespaceOf(callElement);
        message.operation = LocalOf(callElement.name());
        for (xml_node header = FirstElementChild(m_header); header;
             header = NextElementSibling(header)) {
            message.headers.push_back({std::string(LocalOf(header.name())), Read(header, 0)});
            message.headerEntries.push_back({std::string(NamespaceOf(header)), MustUnderstand(header)});
        }
        for (xml_node part = FirstElementChild(callElement); part; part = NextElementSibling(part)) {
            // Legacy Delphi servers put the targets of references inside the
            // answer element, after the parts that refer to them.
            const pugi::xml_attribute id = part.attribute("id");
            if (id && m_followed.contains(id.value())) {
                continue;
            }
            message.parts.push_back({std::string(LocalOf(part.name())), Read(part, 0)});
        }
        return message;
    }

    // SOAP-ENV:mustUnderstand, "1" or "true".
    static bool MustUnderstand(xml_node header)
    {
        for (const pugi::xml_attribute attribute : header.attributes()) {
            const std::string_view name = attribute.name();
            if (LocalOf(name) == "mustUnderstand" && !PrefixOf(name).empty() &&
                ResolvePrefix(header, PrefixOf(name)) == kSoapEnvelopeNs) {
                const std::string_view value = TrimBlanks(attribute.value());
                return value == "1" || value == "true";
            }
        }
        return false;
    }

    ServiceFault ReadFault(xml_node fault) const
    {
        const xml_node codeElement = ChildByLocalName(fault, "faultcode");
        std::string code(TrimBlanks(TextOf(codeElement)));
        if (ResolvePrefix(codeElement, PrefixOf(code)) == kSoapEnvelopeNs) {
            code = "SOAP-ENV:" + std::string(LocalOf(code));
        }
        std::string text = TextOf(ChildByLocalName(fault, "faultstring"));
        if (text.empty()) {
            // Without a fault text, the detail is the only account of the fault.
            std::ostringstream detail;
            for (const xml_node child : ChildByLocalName(fault, "detail").children()) {
                child.print(detail, "", pugi::format_raw);
            }
            text = detail.str();
        }
        return ServiceFault(text, std::move(code));
    }

private:
    Value Read(xml_node element, int depth)
    {
        if (depth > kMaxDepth) {
            ThrowMalformed("Данные сообщения вложены слишком глубоко");
        }
        ChargeCopy(sizeof(Member) + std::strlen(element.name()));
        const pugi::xml_attribute href = element.attribute("href");
        if (!href) {
            return ReadContent(element, depth);
        }
        std::string_view id = href.value();
        if (!id.starts_with('#')) {
            ThrowMalformed("Ссылка «" + std::string(id) + "» ведёт за пределы сообщения");
        }
        id.remove_prefix(1);
        const xml_node target = Target(id);
        if (!target) {
            ThrowMalformed("Ссылка на отсутствующий элемент #" + std::string(id));
        }
        if (std::find(m_open.begin(), m_open.end(), id) != m_open.end()) {
            ThrowMalformed("Ссылки сообщения образуют цикл (#" + std::string(id) + ")");
        }
        // A target read before is copied: that copy, and everything read
        // inside it, counts against the budget.
        const bool copy = !m_followed.insert(id).second;
        m_copying += copy;
        m_open.push_back(id);
        Value value = Read(target, depth + 1);
        m_open.pop_back();
        m_copying -= copy;
        return value;
    }

    void ChargeCopy(std::size_t bytes)
    {
        if (m_copying == 0) {
            return;
        }
        if (bytes > m_copyBudget) {
            ThrowMalformed("Ссылки сообщения умножают его данные сверх разумного");
        }
        m_copyBudget -= bytes;
    }

    Value ReadContent(xml_node element, int depth)
    {
        std::string_view typeText;
        std::string_view nilText;
        std::string_view arrayTypeText;
        for (const pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view name = attribute.name();
            const std::string_view prefix = PrefixOf(name);
            const std::string_view local = LocalOf(name);
            if (prefix.empty() || prefix == "xmlns" ||
                (local != "type" && local != "nil" && local != "null" && local != "arrayType")) {
                continue;
            }
            const std::string_view ns = ResolvePrefix(element, prefix);
            if (IsXsiNs(ns)) {
                (local == "type" ? typeText : nilText) = attribute.value();
            } else if (ns == kSoapEncodingNs && local == "arrayType") {
                arrayTypeText = attribute.value();
            }
        }
        const std::string_view nil = TrimBlanks(nilText);
        if (nil == "true" || nil == "1") {
            return Value::Nil();
        }
        QName type = ResolveQName(element, typeText);
        if (!arrayTypeText.empty() || (type.ns == kSoapEncodingNs && type.name == "Array")) {
            // "NS2:TRec[2]", "xsd:int[][3]": the item type before the first bracket.
            Value array = Value::Array(
                ResolveQName(element, arrayTypeText.substr(0, arrayTypeText.find('['))));
            AddChildren(array, element, depth);
            return array;
        }
        const bool isRecordType = !type.name.empty() && type.ns != kXsdNs && type.ns != kSoapEncodingNs;
        if (FirstElementChild(element) || (isRecordType && !element.first_child())) {
            Value record = Value::Struct(std::move(type));
            AddChildren(record, element, depth);
            return record;
        }
        std::string text = TextOf(element);
        ChargeCopy(text.size());
        return Value::Scalar(std::move(type), std::move(text));
    }

    void AddChildren(Value& value, xml_node element, int depth)
    {
        for (xml_node child = FirstElementChild(element); child; child = NextElementSibling(child)) {
            value.Add(std::string(LocalOf(child.name())), Read(child, depth + 1));
        }
    }

    xml_node Target(std::string_view id)
    {
        if (!m_indexed) {
            IndexIds();
        }
        const auto it = m_ids.find(id);
        return it == m_ids.end() ? xml_node() : it->second;
    }

    void IndexIds()
    {
        xml_node node = m_document.document_element();
        while (node) {
            if (node.type() == pugi::node_element) {
                if (const pugi::xml_attribute id = node.attribute("id")) {
                    m_ids.emplace(id.value(), node);
                }
            }
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node && !node.next_sibling()) {
                node = node.parent();
            }
            if (node) {
                node = node.next_sibling();
            }
        }
        m_indexed = true;
    }

    std::string m_text;  // the document's nodes point into it
    pugi::xml_document m_document;
    xml_node m_header;
    xml_node m_body;
    bool m_indexed = false;
    std::unordered_map<std::string_view, xml_node> m_ids;
    std::unordered_set<std::string_view> m_followed;
    std::vector<std::string_view> m_open;
    int m_copying = 0;  // references being copied, of targets read before
    std::size_t m_copyBudget = 0;
};

}  // namespace

const Value* RpcMessage::Find(std::string_view name) const
{
    const auto it = std::find_if(parts.begin(), parts.end(), [&](const Member& m) { return m.name == name; });
    return it == parts.end() ? nullptr : &it->value;
}

const Value* RpcMessage::FindNoCase(std::string_view name) const
{
    return const_cast<RpcMessage*>(this)->FindNoCase(name);
}

Value* RpcMessage::FindNoCase(std::string_view name)
{
    const auto it = std::find_if(parts.begin(), parts.end(),
                                 [&](const Member& m) { return EqualsNoCase(m.name, name); });
    return it == parts.end() ? nullptr : &it->value;
}

const Value* RpcMessage::Return() const
{
    if (const Value* result = FindNoCase("return")) {
        return result;
    }
    if (const Value* result = FindNoCase("Result")) {
        return result;
    }
    return parts.size() == 1 ? &parts.front().value : nullptr;
}

const Value* RpcMessage::Header(std::string_view name) const
{
    const auto it =
        std::find_if(headers.begin(), headers.end(), [&](const Member& m) { return m.name == name; });
    return it == headers.end() ? nullptr : &it->value;
}

const Value* RpcMessage::Header(std::string_view ns, std::string_view name) const
{
    for (std::size_t i = 0; i < headers.size() && i < headerEntries.size(); ++i) {
        if (headers[i].name == name && headerEntries[i].ns == ns) {
            return &headers[i].value;
        }
    }
    return nullptr;
}

RpcMessage ReadResponse(std::string body)
{
    EnvelopeReader reader(std::move(body), "Ответ сервера");
    const xml_node answer = FirstElementChild(reader.Body());
    if (!answer) {
        ThrowMalformed("В ответе сервера нет результата вызова");
    }
    // The first child of Body decides; the rest are only targets of references.
    if (LocalOf(answer.name()) == "Fault") {
        throw reader.ReadFault(answer);
    }
    RpcMessage message = reader.ReadCall(answer);
    constexpr std::string_view suffix = "Response";
    if (message.operation.size() > suffix.size() && message.operation.ends_with(suffix)) {
        message.operation.resize(message.operation.size() - suffix.size());
    }
    return message;
}

RpcMessage ReadRequest(std::string_view body)
{
    EnvelopeReader reader(std::string(body), "Запрос");
    const xml_node call = FirstElementChild(reader.Body());
    if (!call) {
        ThrowMalformed("В запросе нет вызываемой операции");
    }
    return reader.ReadCall(call);
}

}  // namespace ardvion::service
