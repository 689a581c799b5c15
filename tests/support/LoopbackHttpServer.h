/*
 * Serves fixed HTTP replies from its own thread, one connection at a time. The constructor binds
 * the listener and starts the thread; run accepts clients and hands each to serve, which reads the
 * request path, records it, writes the route's bytes and, for a stalling route, waits for the
 * client to hang up. The test's thread reads the results while the server runs: the counters are
 * atomics, and the recorded paths sit behind the lock. The destructor stops the thread before it
 * closes the listener.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nimbtest
{
// A plain-HTTP server on 127.0.0.1 that answers each path with fixed bytes, or holds the
// connection open without answering. Its own lifetime and number of connections are bounded.
class LocalHttpServer final : private juce::Thread
{
public:
    struct Reply
    {
        std::string bytes;
        bool stallAfterwards = false;
    };

    explicit LocalHttpServer (std::map<std::string, Reply> routesToServe)
        : juce::Thread ("LocalHttpServer"), routes (std::move (routesToServe))
    {
        // Port 0 lets the system choose a free port, which url reads back. If binding fails the
        // thread never starts, so isListening reports false.
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LocalHttpServer() override
    {
        // Each loop in the thread checks threadShouldExit at least every 50 ms, so the thread can
        // leave a stalled wait well inside stopTimeoutMs.
        signalThreadShouldExit();
        stopThread (stopTimeoutMs);
        listener.close();
    }

    bool isListening() const { return isThreadRunning(); }
    juce::String url (const std::string& path) const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path; }

    int connections() const { return numConnections.load(); }
    int requestsFor (const std::string& path) const
    {
        const juce::ScopedLock sl (lock);
        int n = 0;

        for (const auto& p : requestedPaths)
            n += p == path ? 1 : 0;

        return n;
    }

    // Set once a stalled client hung up; how long after the connection was accepted.
    std::optional<int> msUntilClientHungUp() const
    {
        const auto ms = hangUpMs.load();
        // -1 means no stalled client has hung up yet.
        return ms < 0 ? std::nullopt : std::optional<int> (ms);
    }

    // True after any connection has been closed, including one whose path matched no route or
    // could not be parsed.
    bool finishedReplying() const { return numReplies.load() > 0; }

    static constexpr int stallLimitMs = 15000;

private:
    static constexpr int lifetimeMs = 30000;
    static constexpr int maxConnections = 4;
    static constexpr int requestReadLimitMs = 2000;
    static constexpr int stopTimeoutMs = 20000;

    void run() override
    {
        const auto start = juce::Time::getMillisecondCounter();

        // Ends after maxConnections clients or lifetimeMs, whichever comes first. The unsigned
        // difference of counter values stays correct even if the counter wraps.
        while (! threadShouldExit() && numConnections < maxConnections
               && juce::Time::getMillisecondCounter() - start < (juce::uint32) lifetimeMs)
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                continue;

            // Counted before serving, so connections() already includes a client that is still
            // being answered or stalled.
            ++numConnections;
            // A stalled reply holds this thread for up to stallLimitMs, and no other client is
            // accepted meanwhile.
            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        const auto accepted = juce::Time::getMillisecondCounter();
        const auto path = readRequestPath (client);

        {
            const juce::ScopedLock sl (lock);
            // An unreadable or non-GET request is recorded as the empty path.
            requestedPaths.push_back (path);
        }

        const auto route = routes.find (path);

        // An unknown path gets no bytes; the connection is simply closed.
        if (route != routes.end())
        {
            const auto& reply = route->second;
            client.write (reply.bytes.data(), (int) reply.bytes.size());

            if (reply.stallAfterwards && waitForHangUp (client))
                hangUpMs = (int) (juce::Time::getMillisecondCounter() - accepted);
        }

        client.close();
        ++numReplies;
    }

    std::string readRequestPath (juce::StreamingSocket& client)
    {
        std::string request;
        const auto start = juce::Time::getMillisecondCounter();

        // Reading stops at the blank line that ends the headers, at 4096 bytes, or after
        // requestReadLimitMs. A partial request is still parsed.
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 4096 && ! threadShouldExit()
               && juce::Time::getMillisecondCounter() - start < (juce::uint32) requestReadLimitMs)
        {
            if (client.waitUntilReady (true, 50) != 1)
                continue;

            char buffer[512];
            const auto n = client.read (buffer, (int) sizeof (buffer), false);

            if (n <= 0)
                break;

            request.append (buffer, (size_t) n);
        }

        // The path is the text between "GET " and the next space: "GET /a?b HTTP/1.1" gives
        // "/a?b", query included.
        if (request.rfind ("GET ", 0) != 0)
            return {};

        const auto end = request.find (' ', 4);
        return end == std::string::npos ? std::string() : request.substr (4, end - 4);
    }

    bool waitForHangUp (juce::StreamingSocket& client)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (! threadShouldExit() && juce::Time::getMillisecondCounter() - start < (juce::uint32) stallLimitMs)
        {
            if (client.waitUntilReady (true, 50) != 1)
                continue;

            char byte;

            // A read of zero or less means the peer closed its end. Any bytes the client sends
            // meanwhile are discarded.
            if (client.read (&byte, 1, false) <= 0)
                return true;
        }

        // On timeout or shutdown, hangUpMs stays -1.
        return false;
    }

    juce::StreamingSocket listener;
    const std::map<std::string, Reply> routes;
    juce::CriticalSection lock;
    std::vector<std::string> requestedPaths;
    std::atomic<int> numConnections { 0 }, numReplies { 0 }, hangUpMs { -1 };
};

inline std::string okReply (const std::string& body)
{
    // Connection: close matches the server, which closes every connection after its reply.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string (body.size())
         + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace nimbtest
