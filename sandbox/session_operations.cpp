// The session, its clock and the reference dictionaries.

#include "core/date_time.h"
#include "core/decimal.h"
#include "sandbox/engine_impl.h"
#include "state/trader_role.h"
#include "state/trader_side.h"

namespace ardvion::sandbox {

namespace {

// Exchange staff see every firm, client and branch in the listings below. They may also bind to an
// open session without a buyer state.
bool SeesEverything(const TraderRow& trader)
{
    return state::IsExchangeStaff(trader.Role);
}

}  // namespace

// Sends the exchange's current local time as core::DateTime's day count, with a fraction, in an
// otherwise empty answer.
Reply Engine::Impl::GetTimeAsDouble()
{
    Reply reply = Answer({});
    reply.Time = core::DateTime::FromLocalTime(Now()).Days();
    return reply;
}

// First drops every edit mark the trader holds, then clears the bound session on this call's key
// row only.
Reply Engine::Impl::ResetInterface(const CallContext& context)
{
    ReleaseEditMarks(context.TraderId);
    Db.Run("UPDATE session_key SET bound_session_id = NULL WHERE key = ?", context.SessionKey);
    return Done({});
}

// Lists each session whose stage, as StageOf computes it now, is not 20. A request may omit
// ID_SECTION, but any section other than 1 is refused.
Reply Engine::Impl::GetSessions(const RequestFields& request)
{
    if (request.Has("ID_SECTION") && request.OptionalInt("ID_SECTION") != 1)
        throw Refusal("Не выбрана секция");
    ResponseWriter response;
    for (int id : SessionIds()) {
        const SessionRow session = Session(id);
        // Stage 20 is the stage SetSessionForTrader refuses as closed, so the list and the binding
        // agree on which sessions can be chosen.
        if (StageOf(session).Stage == 20)
            continue;
        response.Record()
            .AddText("NAME_SESSION", session.Name)
            .AddInt("ID_SESSION", session.Id)
            .AddInt("ID_SESSION_TYPE", session.Type);
    }
    // An empty result is a refusal with ErrNotFound, not an empty answer. This happens, for
    // example, when every session is at stage 20.
    if (response.Count() == 0)
        throw Refusal("Торговые сессии не найдены", ErrNotFound);
    return Answer(response.Text());
}

// Binds only this call's session key to the requested session, so another terminal of the same
// trader keeps its own binding. The session's stage must not be 20, and a trader outside exchange
// staff needs a trader_side row in that session.
Reply Engine::Impl::SetSessionForTrader(const CallContext& context, const TraderRow& trader,
                                        const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    if (StageOf(session).Stage == 20)
        throw Refusal("Торговая сессия закрыта");
    if (!SeesEverything(trader) && !BuyerState(trader.Id, session.Id))
        throw Refusal("Трейдер не допущен к торговой сессии");
    Db.Run("UPDATE session_key SET bound_session_id = ? WHERE key = ?", session.Id, context.SessionKey);
    return Done({});
}

// With no trader_side row, the answer falls back to the Seller value of state::TraderSide instead
// of refusing, unlike SetSessionForTrader.
Reply Engine::Impl::GetSalerBuyerState(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    core::RequestBuilder record;
    record.AddInt("BUYER_STATE", BuyerState(trader.Id, session.Id).value_or(static_cast<int>(state::TraderSide::Seller)));
    return Answer(record.Build());
}

// START_TIME is the planned start in the service date format. TIME_OST is the time left until the
// next schedule step, taken from the same StageOf result as STAGE.
Reply Engine::Impl::GetNewSessionTime(const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const StageNow stage = StageOf(session);
    core::RequestBuilder record;
    record.AddInt("ID_SESSION", session.Id)
        .AddText("NAME_SESSION", session.Name)
        .AddInt("STOP", session.Stop)
        .AddInt("STAGE", stage.Stage)
        .AddText("START_TIME", core::FormatServiceDateTime(core::DateTime::FromLocalTime(session.Plan.Start)))
        .AddInt("ID_SESSION_TYPE", session.Type)
        .AddInt("ADMISSION", session.Admission)
        .AddInt("ID_STATE", session.IdState)
        .AddText("TIME_OST", FormatTimeLeft(stage.Left));
    return Answer(record.Build());
}

// The requested session is looked up, but its row is not used. A label key missing from
// goods_label is sent with an empty caption.
Reply Engine::Impl::GetLabels(const RequestFields& request)
{
    RequestedSession(request);
    core::RequestBuilder record;
    for (const char* key : {"NAME_GOOD", "STANDART", "SIZE_GOOD", "MARKA"})
        record.AddText(key, Db.ScalarText("SELECT caption FROM goods_label WHERE key = ?", key).value_or(""));
    return Answer(record.Build());
}

// RATE is count_out divided by count_in to six places; for example, count_out 10 and count_in 4
// give 2.5. A count that does not parse, or a zero count_in, yields an empty RATE instead of a
// division.
Reply Engine::Impl::GetCurrenciesList()
{
    ResponseWriter response;
    Statement rows = Db.Query("SELECT code, name, precision, count_out, count_in FROM currency ORDER BY seq");
    while (rows.Step()) {
        const auto countOut = core::Decimal::Parse(rows.Text(3));
        const auto countIn = core::Decimal::Parse(rows.Text(4));
        const bool rated = countOut && countIn && !countIn->IsZero();
        response.Record()
            .AddText("CODE", rows.Text(0))
            .AddText("NAME", rows.Text(1))
            .AddInt("PRECISION", rows.Int(2))
            .AddText("RATE", rated ? Divide(*countOut, *countIn, 6).ToShortestString() : "");
    }
    return Answer(response.Text());
}

// Every finance source, ordered by id.
Reply Engine::Impl::GetFinanceSources()
{
    ResponseWriter response;
    Statement rows = Db.Query("SELECT id, name FROM finance_source ORDER BY id");
    while (rows.Step())
        response.Record().AddInt("ID_FINANCE", rows.Int(0)).AddText("NAME_FINANCE", rows.Text(1));
    return Answer(response.Text());
}

Reply Engine::Impl::GetConditionValues()
{
    // Keyed lists: each part is one field whose value is itself a list separated
    // by the field separator, which a record builder would (rightly) refuse.
    std::string response;
    // Each list becomes one record: "NAME=", then its values joined by the field separator, then a
    // record separator. For example, values 10 and 30 give DELIVERY_DAYS=10, FS, 30, RS. A list
    // with no rows still yields "NAME=" and its separator.
    for (const char* list : {"DELIVERY_DAYS", "PREPAY_PERCENT", "PREPAY_DAYS", "REMAIN_DAYS"}) {
        response.append(list).push_back('=');
        Statement rows = Db.Query("SELECT value FROM choice_value WHERE list = ? ORDER BY seq", list);
        // Puts a field separator between values only, never before the first.
        bool first = true;
        while (rows.Step()) {
            if (!first)
                response.push_back(core::FieldSeparator);
            response += rows.Text(0);
            first = false;
        }
        response.push_back(core::RecordSeparator);
    }
    return Answer(response);
}

// ID_DOMAIN picks the table: 1 gives delivery conditions in seq order, 2 gives delivery places by
// id, and any other value is refused with the number quoted.
Reply Engine::Impl::GetDomain(const RequestFields& request)
{
    RequestedSession(request);
    const int domain = request.RequiredInt("ID_DOMAIN");
    ResponseWriter response;
    if (domain == 1) {
        Statement rows = Db.Query(
            "SELECT id_naprav, is_resident, id, name, need_place, caption, is_list FROM delivery_condition ORDER BY seq");
        while (rows.Step()) {
            response.Record()
                .AddInt("ID_NAPRAV", rows.Int(0))
                .AddInt("IS_RESIDENT", rows.Int(1))
                .AddText("ID", rows.Text(2))
                .AddText("NAME", rows.Text(3))
                .AddInt("NEED_PLACE", rows.Int(4))
                .AddText("CAPTION", rows.Text(5))
                .AddInt("LIST", rows.Int(6));
        }
    } else if (domain == 2) {
        Statement rows = Db.Query("SELECT id, name, usl_post FROM delivery_place ORDER BY id");
        while (rows.Step())
            response.Record().AddInt("ID", rows.Int(0)).AddText("NAME", rows.Text(1)).AddText("USLPOST", rows.Text(2));
    } else {
        throw Refusal("Неизвестный справочник ID_DOMAIN=" + std::to_string(domain));
    }
    return Answer(response.Text());
}

Reply Engine::Impl::GetClientsList(const TraderRow& trader, const RequestFields& request)
{
    RequestedSession(request);
    ResponseWriter response;
    const int all = SeesEverything(trader) ? 1 : 0;
    // The firms_first column is 0 on firm rows and 1 on client rows, so all firms sort before all
    // clients, each group by id. The numbered parameters ?1 and ?2 are bound once but used in both
    // halves. Staff (?1 = 1) see every row. Firm rows always carry resident 1 and the code from
    // FirmRegNumberSql.
    Statement rows = Db.Query("SELECT " + FirmRegNumberSql("id") +
                                  ", name, 1, 0 AS firms_first, id FROM firm WHERE ?1 OR id IS ?2"
                                  " UNION ALL SELECT code, name, resident, 1, id FROM client WHERE ?1 OR firm_id IS ?2"
                                  " ORDER BY firms_first, id",
                              all, trader.FirmId);
    while (rows.Step())
        response.Record()
            .AddText("CODE_CLIENT", rows.Text(0))
            .AddText("NAME_CLIENT", rows.Text(1))
            .AddInt("REZIDENT", rows.Int(2));
    return Answer(response.Text());
}

Reply Engine::Impl::GetBranchesList(const TraderRow& trader, const RequestFields& request)
{
    RequestedSession(request);
    ResponseWriter response;
    // Staff see every branch; other traders see only branches whose client belongs to their firm.
    Statement rows = Db.Query(
        "SELECT c.code, b.id, b.name FROM branch b JOIN client c ON c.id = b.client_id"
        " WHERE ? OR c.firm_id IS ? ORDER BY b.id",
        SeesEverything(trader) ? 1 : 0, trader.FirmId);
    while (rows.Step())
        response.Record()
            .AddText("CODE_CLIENT", rows.Text(0))
            .AddInt("ID_BRANCH", rows.Int(1))
            .AddText("NAME_BRANCH", rows.Text(2));
    return Answer(response.Text());
}

Reply Engine::Impl::GetExchangeCourse(const RequestFields& request)
{
    RequestedSession(request);
    ResponseWriter response;
    // Unlike GetCurrenciesList, this sends the stored count_out and count_in texts undivided, and
    // skips the currency named BYN.
    Statement rows = Db.Query("SELECT name, count_out, count_in FROM currency WHERE name <> 'BYN' ORDER BY seq");
    while (rows.Step())
        response.Record()
            .AddText("VALUTA", rows.Text(0))
            .AddText("COUNT_OUT", rows.Text(1))
            .AddText("COUNT_IN", rows.Text(2));
    return Answer(response.Text());
}

}  // namespace ardvion::sandbox
