#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The data of SOAP 1.1 rpc/encoded messages: scalars that carry their xsi:type,
// records (structs), SOAP-ENC arrays and nil; and the text forms of the scalar
// types as Delphi SOAP peers write and read them.
namespace ardvion::service {

inline constexpr std::string_view kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kSoapEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr std::string_view kXsdNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// A qualified name, its namespace given by URI (never by prefix).
struct QName {
    std::string ns;
    std::string name;

    bool operator==(const QName&) const = default;
};

QName XsdType(std::string_view name);

enum class ValueKind { Nil, Scalar, Struct, Array };

struct Member;

// One value of a message. A scalar keeps its text as it travels; the As...
// readers convert it and raise TransportError (MalformedMessage) when it does
// not have the form of the type asked for. Nil reads as the type's empty value.
class Value {
public:
    Value();  // nil

    static Value Nil();
    static Value Scalar(QName type, std::string text);
    static Value String(std::string text);
    static Value Int(std::int32_t number);
    static Value Long(std::int64_t number);
    static Value Boolean(bool flag);
    static Value Double(double number);
    static Value UnsignedByte(std::uint8_t number);
    // The instant written as local time of the given offset from UTC.
    static Value DateTime(std::chrono::system_clock::time_point instant, int utcOffsetMinutes);
    static Value Base64Binary(std::string_view bytes);
    static Value Struct(QName type);
    static Value Array(QName itemType);

    // Appends a member to a struct (or an item to an array; its name is only
    // kept when read, the writer names every item "item"). Other kinds have no
    // members: std::logic_error.
    Value& Add(std::string name, Value member);
    Value& Append(Value item);

    ValueKind Kind() const { return m_kind; }
    bool IsNil() const { return m_kind == ValueKind::Nil; }
    // A scalar's or struct's xsi:type; for an array, the type of its items.
    // Empty when the message did not say.
    const QName& Type() const { return m_type; }
    const std::string& Text() const { return m_text; }
    // The members of a struct or the items of an array, in message order.
    const std::vector<Member>& Members() const { return m_members; }

    const Value* Find(std::string_view name) const;
    const Value* FindNoCase(std::string_view name) const;
    // The member of that exact name; raises TransportError when it is missing.
    const Value& At(std::string_view name) const;

    // Strings are returned exactly as received (never trimmed).
    const std::string& AsString() const;
    // AsString's text moved out, for a caller done with the value (a large
    // answer text need not be copied); the value is left with an empty text.
    std::string TakeString();
    std::int32_t AsInt() const;
    std::int64_t AsLong() const;
    bool AsBoolean() const;
    double AsDouble() const;
    std::chrono::sys_time<std::chrono::milliseconds> AsDateTime() const;
    std::string AsBytes() const;

private:
    ValueKind m_kind = ValueKind::Nil;
    QName m_type;
    std::string m_text;
    std::vector<Member> m_members;
};

struct Member {
    std::string name;
    Value value;
};

// xsd:double as Delphi's FloatToStr writes it: 15 significant digits, general
// format ("1.5", "100", "1E20", "1.5E-7"), NaN, INF and -INF.
std::string FormatXsdDouble(double number);

// xsd:dateTime as Delphi writes a TDateTime: local time of the given offset with
// three millisecond digits, then "+HH:MM"/"-HH:MM", or "Z" for a zero offset.
std::string FormatXsdDateTime(std::chrono::system_clock::time_point instant, int utcOffsetMinutes);

// The offset from UTC, in minutes, of this machine's local time at that instant.
int LocalUtcOffsetMinutes(std::chrono::system_clock::time_point instant);

}  // namespace ardvion::service
