#pragma once

#include "core/reference_data.h"
#include "service/call_patterns.h"
#include "state/session_values.h"

namespace ardvion::state {

// The loaders of the reference dictionaries. Each is a query: on success its
// dictionary is replaced as a whole from the response; on a refusal or fault
// the text goes to the status line and the dictionary keeps what it had.
class ReferenceLoaders {
public:
    ReferenceLoaders(service::CallPatterns& calls, const SessionValues& session, core::ReferenceData& data);

    void GetLabels();
    void GetCurrenciesList();
    void GetFinanceSources();
    void GetConditionValues();
    void GetDomainUslPost();
    void GetDomainUslPostPlaces();
    void GetClientsList();
    void GetBranchesList();
    void GetExchangeCourse();

    // All nine in the order start-up loads them.
    void LoadAll();

private:
    std::string SessionRequest() const;
    std::string DomainRequest(int domain) const;

    service::CallPatterns& m_calls;
    const SessionValues& m_session;
    core::ReferenceData& m_data;
};

} // namespace ardvion::state
