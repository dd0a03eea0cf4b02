// Deposits: what each firm and client keeps with the exchange, and the part of it
// that their active sale demands lock (a percentage of the demand's cost, set per
// session, converted through the exchange rates).

#include "sandbox/amounts.h"
#include "sandbox/engine_impl.h"
#include "state/trader_role.h"

namespace ardvion::sandbox {

namespace {

// Both counts come from the currency table and are nonzero. An amount converts from source to
// target as amount × source.CountOut × target.CountIn / (source.CountIn × target.CountOut).
struct Rate {
    core::Decimal CountOut;
    core::Decimal CountIn;
};

// Throws Refusal when the currency row is missing, unparsable or has a zero count. This keeps the
// denominator in LockedDeposit from ever being zero.
Rate RateOf(Database& db, std::string_view currencyCode)
{
    Statement row = db.Query("SELECT count_out, count_in FROM currency WHERE code = ?", currencyCode);
    if (!row.Step())
        throw Refusal("Отсутствует значение валюты / курса валюты (" + std::string(currencyCode) + ")");
    const auto countOut = core::Decimal::Parse(row.Text(0));
    const auto countIn = core::Decimal::Parse(row.Text(1));
    if (!countOut || !countIn || countOut->IsZero() || countIn->IsZero())
        throw Refusal("Отсутствует значение валюты / курса валюты (" + std::string(currencyCode) + ")");
    return {*countOut, *countIn};
}

}  // namespace

// Sums the active (state 1) sale demands of the firm. The IS comparison lets a null clientId match
// the firm's own lots. Grouping by lot currency and session percent means each group is converted
// once. Example: a cost of 1000 at 10%, with source counts 1/1 and target CountOut 2, CountIn 1,
// gives 1000·10·1·1 / (1·2·100) = 50.
core::Decimal Engine::Impl::LockedDeposit(int firmId, std::optional<int> clientId, std::string_view currencyCode)
{
    const Rate target = RateOf(Db, currencyCode);
    Statement groups = Db.Query(
        "SELECT l.currency_code, s.deposit_percent, SUM(d.quantity * d.price)"
        " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id JOIN trading_session s ON s.id = d.session_id"
        " WHERE d.state = 1 AND d.firm_id = ? AND l.client_id IS ?"
        " GROUP BY l.currency_code, s.deposit_percent",
        firmId, clientId);
    core::Decimal locked;
    while (groups.Step()) {
        const Rate source = RateOf(Db, groups.Text(0));
        // quantity in thousandths times price in hundredths: 10^-5 of the currency
        const core::Decimal cost = core::Decimal::FromScaled(groups.Int(2), QuantityScale + MoneyScale);
        const core::Decimal numerator = cost * groups.Int(1) * source.CountOut * target.CountIn;
        const core::Decimal denominator = source.CountIn * target.CountOut * 100;
        // Each group keeps 10 digits, and only the total is rounded, so group rounding errors do
        // not add up.
        locked += Divide(numerator, denominator, 10);
    }
    return locked.Rounded(MoneyScale, core::Rounding::HalfAwayFromZero);
}

// Checks only the first non-excluded deposit row, and locked demand is converted into that row's
// currency. With no such row nothing is checked. Locked equal to free passes.
void Engine::Impl::RequireDepositCover(int firmId, std::optional<int> clientId)
{
    Statement row = Db.Query(
        "SELECT p.currency_code, p.free_amount, c.precision, c.name FROM deposit p"
        " JOIN currency c ON c.code = p.currency_code"
        " WHERE p.firm_id = ? AND p.client_id IS ? AND p.excluded = 0",
        firmId, clientId);
    if (!row.Step())
        return;
    // free_amount is stored as an integer in MoneyScale units.
    const core::Decimal free = FromScaled(row.Int(1), MoneyScale);
    const core::Decimal locked = LockedDeposit(firmId, clientId, row.Text(0));
    if (locked > free) {
        const int precision = static_cast<int>(row.Int(2));
        throw Refusal("Недостаточно задатка: заявки требуют " + locked.ToFixed(precision) + " " + row.Text(3) +
                      ", свободно " + free.ToFixed(precision) + " " + row.Text(3));
    }
}

Reply Engine::Impl::GetFirmDepositInfo(const TraderRow& trader, const RequestFields& request)
{
    RequestedSession(request);
    const bool all = state::IsExchangeStaff(trader.Role);
    // Exchange staff pass 1, which makes the WHERE clause true for every deposit. Others see only
    // their own firm. Within a firm, the firm's own deposit (null client) sorts first, then
    // clients by id.
    Statement rows = Db.Query(
        "SELECT f.name, COALESCE(cl.name, ''), c.name, p.free_amount, c.precision, p.firm_id, p.client_id,"
        " p.excluded, p.currency_code"
        " FROM deposit p JOIN firm f ON f.id = p.firm_id JOIN currency c ON c.code = p.currency_code"
        " LEFT JOIN client cl ON cl.id = p.client_id"
        " WHERE ? OR p.firm_id IS ? ORDER BY p.firm_id, p.client_id IS NOT NULL, p.client_id",
        all ? 1 : 0, trader.FirmId);
    ResponseWriter response;
    while (rows.Step()) {
        const int precision = static_cast<int>(rows.Int(4));
        std::optional<int> clientId;
        if (const auto id = rows.OptionalInt(6))
            clientId = static_cast<int>(*id);
        // Locked demand is converted into each row's own deposit currency.
        const core::Decimal locked = LockedDeposit(static_cast<int>(rows.Int(5)), clientId, rows.Text(8));
        response.Record()
            .AddText("NAME_FIRM", rows.Text(0))
            .AddText("NAME_CLIENT", rows.Text(1))
            .AddText("NAME_CODE_VAL", rows.Text(2))
            .AddText("FREE_DEPOSIT", MoneyText(rows.Int(3), precision))
            .AddText("LOCK_DEPOSIT", locked.ToFixed(precision))
            .AddInt("ID_FIRM", rows.Int(5))
            .AddInt("ID_CLIENT", clientId.value_or(0))
            .AddInt("IS_EXCLUDED_FROM_DEPOSIT_CTRL", rows.Int(7));
    }
    if (response.Count() == 0)
        throw Refusal("Нет данных о задатке", ErrNotFound);
    return Answer(response.Text());
}

}  // namespace ardvion::sandbox
