// Messages between traders and the exchange's broker during a session: who may
// write to whom, who sees what, and the broker's templates.

#include "core/codec.h"
#include "core/trim.h"
#include "core/utf8_length.h"
#include "core/values.h"
#include "sandbox/engine_impl.h"
#include "state/trader_role.h"

#include <chrono>
#include <cstdio>

namespace ardvion::sandbox {

using service::TradingOperation;

namespace {

// The broker role as the integer stored in trader.role.
constexpr int Broker = static_cast<int>(state::TraderRole::Broker);
// Recipient and sender ids below zero are not traders: -1 addresses everybody, and -2 stands for
// the broker side.
constexpr int ToEverybody = -1;
constexpr int ToBroker = -2;
// The terminal cuts what it sends to this many characters; a longer text did not come
// from it and is refused rather than stored cut.
constexpr std::size_t MessageLengthLimit = 400;

// SeedMessageTemplates inserts these in array order.
constexpr const char* Templates[] = {
    "Уважаемые участники торгов! Торговая сессия начнётся через 5 минут.",
    "Уважаемые участники торгов! До окончания торговой сессии осталось 10 минут.",
    "Просим проверить условия поставки в ваших заявках.",
    "Торги приостановлены по техническим причинам. О возобновлении сообщим дополнительно.",
    "Торги возобновлены.",
};

std::string TimeOfDay(ExchangeTime time)
{
    // Time since midnight on the exchange clock, truncated to whole seconds: 14:05:09.7 becomes
    // "14:05:09".
    const auto sinceMidnight = std::chrono::floor<std::chrono::seconds>(time - std::chrono::floor<std::chrono::days>(time));
    const std::chrono::hh_mm_ss clock(sinceMidnight);
    // Sixteen bytes hold "HH:MM:SS" plus its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text;
}

// The messages of a session that a trader sees, as an SQL condition over `message`
// with two parameters: the trader's identifier twice.
std::string VisibleTo(const TraderRow& trader)
{
    // A trader sees broadcasts, messages addressed to them and messages they sent themselves (by
    // sender_id). Roles that write to everybody also see all traffic to and from -2, so every such
    // account shares the broker's whole conversation.
    std::string condition = "(to_id = -1 OR to_id = ? OR sender_id = ?";
    if (state::WritesToEverybody(trader.Role))
        condition += " OR to_id = -2 OR from_id = -2";
    return condition + ")";
}

}  // namespace

void SeedMessageTemplates(Database& db)
{
    for (const char* text : Templates)
        db.Run("INSERT INTO message_template(text) VALUES (?)", text);
}

bool Engine::Impl::IsMessagingOperation(TradingOperation operation)
{
    switch (operation) {
    case TradingOperation::GetAllTraders:
    case TradingOperation::GetMessageTempl:
    case TradingOperation::ReceiveMessage:
    case TradingOperation::GetCountNewMsg:
    case TradingOperation::SendMessage:
        return true;
    default:
        return false;
    }
}

int Engine::Impl::StoreMessage(int sessionId, const TraderRow& sender, int toId, const std::string& text)
{
    // The checks run in this order: empty text, then length in UTF-8 characters rather than bytes,
    // then characters that cannot be carried.
    if (text.empty())
        throw Refusal("Пустое сообщение");
    if (core::Utf8Length(text) > MessageLengthLimit)
        throw Refusal("Сообщение длиннее " + std::to_string(MessageLengthLimit) + " знаков");
    // Every answer that lists the message must be able to carry it.
    if (!core::IsSendable(text))
        throw Refusal("Сообщение содержит символ, который нельзя передать трейдерам (\"#\" или управляющий символ)");
    // sender_id keeps the real account, while from_id is what readers see; every broker-side
    // sender appears as -2.
    const int fromId = state::WritesToEverybody(sender.Role) ? ToBroker : sender.Id;
    Db.Run("INSERT INTO message(session_id, sender_id, from_id, to_id, sent_at, text) VALUES (?, ?, ?, ?, ?, ?)",
           sessionId, sender.Id, fromId, toId, NowMs(), text);
    // The new row id is the message id that clients later pass back as ID_MSG.
    return static_cast<int>(Db.LastInsertId());
}

Reply Engine::Impl::Messaging(TradingOperation operation, const TraderRow& trader, const RequestFields& request)
{
    ResponseWriter response;
    switch (operation) {
    case TradingOperation::GetMessageTempl: {
        // Every template, the last included, is followed by the record separator.
        Statement rows = Db.Query("SELECT text FROM message_template ORDER BY seq");
        std::string text;
        while (rows.Step())
            text += rows.Text(0) + core::RecordSeparator;
        return Answer(text);
    }
    case TradingOperation::GetAllTraders: {
        const SessionRow session = RequestedSession(request);
        // Only traders with a trader_side row for the requested session are listed, ordered by
        // firm name and then trader name.
        Statement rows = Db.Query(
            "SELECT t.name AS trader, t.id AS id, f.name AS firm FROM trader t JOIN firm f ON f.id = t.firm_id"
            " JOIN trader_side s ON s.trader_id = t.id AND s.session_id = ? ORDER BY f.name, t.name",
            session.Id);
        while (rows.Step())
            response.Record()
                .AddText("FIO_TRADER", rows.Text("trader"))
                .AddInt("ID_TRADER", rows.Int("id"))
                .AddText("NAME_FIRM", rows.Text("firm"));
        return Answer(response.Text());
    }
    case TradingOperation::ReceiveMessage: {
        const SessionRow session = RequestedSession(request);
        // ID_MSG is the last id the client already has, so only later messages are returned, in
        // ascending id order. The parameters are the session id, then ID_MSG, then the trader id
        // twice for VisibleTo.
        Statement rows = Db.Query("SELECT id AS id, from_id AS from_id, to_id AS to_id, sent_at AS sent_at, text AS text"
                                  " FROM message WHERE session_id = ? AND id > ? AND " + VisibleTo(trader) +
                                      " ORDER BY id",
                                  session.Id, request.RequiredInt("ID_MSG"), trader.Id, trader.Id);
        while (rows.Step())
            response.Record()
                .AddInt("ID_MSG", rows.Int("id"))
                .AddInt("ID_FROM", rows.Int("from_id"))
                .AddInt("ID_TO", rows.Int("to_id"))
                .AddText("MSG_TIME", TimeOfDay(FromMs(rows.Int("sent_at"))))
                .AddText("MSG_TEXT", rows.Text("text"));
        return Answer(response.Text());
    }
    case TradingOperation::GetCountNewMsg: {
        const SessionRow session = RequestedSession(request);
        // Same filter as ReceiveMessage except that the trader's own messages are not counted, so
        // the trader id is bound three times: once for sender_id and twice for VisibleTo.
        const auto count = Db.ScalarInt("SELECT COUNT(*) FROM message WHERE session_id = ? AND id > ? AND sender_id <> ?"
                                        " AND " + VisibleTo(trader),
                                        session.Id, request.RequiredInt("ID_MSG"), trader.Id, trader.Id, trader.Id);
        response.Record().AddInt("COUNT_NEW_MSG", count.value_or(0));
        return Answer(response.Text());
    }
    case TradingOperation::SendMessage: {
        const SessionRow session = RequestedSession(request);
        const int toId = request.RequiredInt("ID_TO");
        // A missing ID_TO is refused before the role is checked.
        if (!state::MayWriteMessages(trader.Role))
            throw Refusal("Вашей роли не разрешено отправлять сообщения");
        if (state::WritesToEverybody(trader.Role)) {
            // Broker-side senders may write to everybody or to any existing trader who is not a
            // broker; an empty ScalarInt result means no such trader.
            if (toId != ToEverybody && !Db.ScalarInt("SELECT id FROM trader WHERE id = ? AND role <> ?", toId, Broker))
                throw Refusal("Получатель сообщения не найден");
        } else if (toId != ToBroker) {
            // Every other sender may address only the broker side, -2.
            throw Refusal("Трейдер может писать только маклеру");
        }
        StoreMessage(session.Id, trader, toId, request.Text("MSG_TEXT"));
        return Done("Сообщение отправлено");
    }
    default:
        throw Refusal("Операция не поддерживается учебной биржей");
    }
}

int Engine::PostBrokerMessage(int sessionId, std::string_view toLogin, std::string_view text)
{
    // The engine lock is held across the whole transaction, so the lookups and the insert cannot
    // interleave with other engine calls.
    std::lock_guard lock(m_impl->Mutex);
    Impl& impl = *m_impl;
    return impl.Db.Transaction([&] {
        if (!impl.Db.ScalarInt("SELECT id FROM trading_session WHERE id = ?", sessionId))
            throw AdminError("Сессия " + std::to_string(sessionId) + " не найдена");
        // The broker account with the lowest id is used as the sender.
        const auto brokerId = impl.Db.ScalarInt("SELECT id FROM trader WHERE role = ? ORDER BY id", Broker);
        if (!brokerId)
            throw AdminError("На бирже нет маклера");
        int toId = ToEverybody;
        // A login that is blank after trimming means the message goes to everybody.
        if (!core::Trim(toLogin).empty()) {
            const auto recipient = impl.TraderByLogin(toLogin);
            if (!recipient)
                throw AdminError("Трейдер " + std::string(toLogin) + " не найден");
            toId = recipient->Id;
        }
        try {
            // The text is trimmed and its line breaks replaced, then it passes the same checks as
            // a terminal's message; a Refusal is rethrown as AdminError so the admin command
            // reports it.
            return impl.StoreMessage(sessionId, impl.Trader(static_cast<int>(*brokerId)), toId,
                                     core::ReplaceLineBreaks(core::Trim(text)));
        } catch (const Refusal& refusal) {
            throw AdminError(refusal.what());
        }
    });
}

}  // namespace ardvion::sandbox
