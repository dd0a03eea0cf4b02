#pragma once

// A server directory on loopback that answers as scripted and counts what it receives.

#include "http_test_support.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace ardvion::directory::test_support {

class DirectoryStandIn {
public:
    // Answers true with this menu and these paths, unless told otherwise below.
    DirectoryStandIn(std::string menu = "Учебная биржа", std::string paths = "http://a\thttp://u\thttp://l");
    ~DirectoryStandIn() { Release(); }

    // The endpoint list entry ("http://127.0.0.1:PORT/scripts/PathLoaderSrv.dll").
    std::string Entry() const;

    void AnswerStatus(int status);            // an error status without a SOAP body
    void AnswerRefusal(std::string message);  // result false with this Msg
    // Holds every answer until Release(); a held request counts at once.
    void Hold();
    void Release();

    int Requests() const { return m_requests.load(); }
    std::string LastBody();
    std::string LastSoapAction();

private:
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_hold = false;
    int m_status = 200;
    bool m_result = true;
    std::string m_msg;
    std::string m_menu;
    std::string m_paths;
    std::string m_lastBody;
    std::string m_lastSoapAction;
    // Last, so that it stops serving before the state its handler uses goes.
    service::test_support::LoopbackServer m_server;
};

} // namespace ardvion::directory::test_support
