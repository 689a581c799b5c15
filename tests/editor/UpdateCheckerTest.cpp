#include "editor/UpdateChecker.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/LoopbackHttpServer.h"
#include "support/MessagePump.h"

namespace
{
using nimbtest::pumpFor;
using nimbtest::pumpUntil;
using nimbtest::LocalHttpServer;
using nimbtest::okReply;

//==============================================================================
TEST (UpdateCheckerVersion, ValidatesThreeDotSeparatedNumbers)
{
    // The cases show that surrounding whitespace is trimmed and leading zeros are allowed. A
    // version must have exactly three dot-separated parts, each made only of digits. Six digits
    // per part pass and seven fail.
    const std::pair<const char*, bool> cases[] = {
        { "1.0.1", true },         { "0001.0.0", true },   { "999999.999999.999999", true },
        { " 1.0.2\r\n", true },    { "\t1.0.2 ", true },   { "2.0", false },
        { "1.0.1.1", false },      { "1.0.", false },      { ".1.0", false },
        { "1..0", false },         { "", false },          { "v1.0.2", false },
        { "1.0.2-beta", false },   { "1.0.1234567", false }, { "1. 0.2", false },
        { "+1.0.2", false },       { "-1.0.2", false },    { "1.0.2 1", false },
        { "1,0,2", false },        { "0x1.0.2", false },
    };

    for (const auto& [text, valid] : cases)
        EXPECT_EQ (UpdateChecker::isValidVersion (text), valid) << '"' << text << '"';
}

TEST (UpdateCheckerVersion, ComparesPartsAsNumbers)
{
    struct Case
    {
        const char* candidate;
        const char* running;
        bool newer;
    };

    // The parts compare as numbers, not as text, so 1.0.10 is newer than 1.0.9 and 0001.0.0 equals
    // 1.0.0. An invalid string on either side never counts as newer.
    const Case cases[] = {
        { "1.0.2", "1.0.1", true },      { "1.0.1", "1.0.1", false },   { "1.0.0", "1.0.1", false },
        { "1.0.10", "1.0.9", true },     { "1.0.9", "1.0.10", false },  { "1.1.0", "1.0.99", true },
        { "2.0.0", "1.999.999", true },  { "0.9.9", "1.0.0", false },   { "0001.0.0", "1.0.0", false },
        { "1.0.0", "0001.0.0", false },  { " 1.0.2\r\n", "1.0.1", true }, { "v1.0.2", "1.0.1", false },
        { "1.0.2-beta", "1.0.1", false }, { "1.0.2", "garbage", false }, { "1.0.2", "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::isNewerVersion (c.candidate, c.running), c.newer)
            << '"' << c.candidate << "\" against \"" << c.running << '"';
}

TEST (UpdateCheckerVersion, EditorAsksTheVersionTextAddressAboutTheShippedVersion)
{
    // The address must use https, point at the nimb-latest-version path, have no query parameters
    // and have no '@' in it.
    const auto address = UpdateChecker::latestVersionAddress();
    const juce::URL url (address);

    EXPECT_TRUE (address.startsWith ("https://")) << address;
    EXPECT_EQ (url.getSubPath(), "nimb-latest-version");
    EXPECT_TRUE (url.getParameterNames().isEmpty());
    EXPECT_FALSE (address.containsChar ('@'));

    EXPECT_EQ (juce::String (UpdateChecker::runningVersionText), "1.0.1");
    EXPECT_TRUE (UpdateChecker::isNewerVersion ("1.0.2", UpdateChecker::runningVersionText));
}

TEST (UpdateCheckerVersion, ParsesOnlyShortPrintableBodies)
{
    // 5 + 58 = 63 bytes still parse once trimmed, while 64 bytes are rejected even though the
    // extra byte is only a space.
    const std::string sixtyThree = "1.0.2" + std::string (58, ' ');
    const std::string sixtyFour = sixtyThree + " ";

    const std::pair<std::string, std::optional<juce::String>> cases[] = {
        { "1.0.2", juce::String ("1.0.2") },
        { " 1.0.2\r\n", juce::String ("1.0.2") },
        { "\t1.0.2\n", juce::String ("1.0.2") },
        { sixtyThree, juce::String ("1.0.2") },
        { sixtyFour, std::nullopt },
        { "", std::nullopt },
        { "\r\n", std::nullopt },
        { std::string ("1.0.2\0junk", 10), std::nullopt },
        { std::string ("\0", 1), std::nullopt },
        { "\xff\xfe" "1.0.2", std::nullopt },
        { "1.0.2\xc3\xa9", std::nullopt },
        { "\xc3", std::nullopt },
        { "\x1b[0m1.0.2", std::nullopt },
        { "1.0.2\x7f", std::nullopt },
        { "<html>1.0.2</html>", std::nullopt },
        { "1.0.2\r\n1.0.3", std::nullopt },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& [body, expected] = cases[i];
        const auto parsed = UpdateChecker::parseVersionBody (body.data(), (int) body.size());
        EXPECT_EQ (parsed, expected) << "case " << i;
    }

    // A null pointer gives nothing even when a nonzero length is passed.
    EXPECT_EQ (UpdateChecker::parseVersionBody (nullptr, 5), std::nullopt);
}

//==============================================================================
// The production checker with the address rule widened to plain HTTP on 127.0.0.1.
struct LoopbackUpdateChecker : UpdateChecker
{
    // This widens the address rule to also allow plain HTTP on 127.0.0.1.
    LoopbackUpdateChecker() : UpdateChecker (AddressRule::httpsOrLoopbackHttp) {}
};

// Collects callbacks and notes whether each ran on the message thread.
struct CallbackRecorder
{
    UpdateChecker::Callback callback()
    {
        // The lambda captures this, so each test declares the recorder before the checker, and the
        // recorder outlives any callback the checker could still run.
        return [this] (const juce::String& version)
        {
            versions.add (version);
            allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        };
    }

    juce::StringArray versions;
    bool allOnMessageThread = true;
};

// answerTimeoutMs bounds the wait for a reply. quietPeriodMs is how long a test waits to be sure
// no callback follows.
constexpr int answerTimeoutMs = 5000;
constexpr int quietPeriodMs = 500;

//==============================================================================
TEST (UpdateCheckerFetch, NewerVersionReachesTheCallbackOnTheMessageThread)
{
    // The third body is "1.0.10" plus a newline plus 56 spaces, 63 bytes in all. It is still
    // inside the limit and must also compare as newer than 1.0.1.
    const std::pair<std::string, juce::String> bodies[] = {
        { "1.0.2", "1.0.2" },
        { " 1.0.2\r\n", "1.0.2" },
        { "1.0.10\n" + std::string (56, ' '), "1.0.10" }, // 63 bytes
    };

    for (const auto& [body, expected] : bodies)
    {
        SCOPED_TRACE (body);
        LocalHttpServer server ({ { "/nimb-latest-version", { okReply (body) } } });
        ASSERT_TRUE (server.isListening());

        CallbackRecorder recorder;
        LoopbackUpdateChecker checker;
        checker.checkForUpdate (server.url ("/nimb-latest-version"), "1.0.1", recorder.callback());

        ASSERT_TRUE (pumpUntil ([&] { return recorder.versions.size() > 0; }, answerTimeoutMs));
        // Pumping a little longer after the first callback would catch a second, duplicate
        // callback.
        pumpFor (100);
        EXPECT_EQ (recorder.versions, juce::StringArray (expected));
        EXPECT_TRUE (recorder.allOnMessageThread);
    }
}

TEST (UpdateCheckerFetch, AnswersOtherThanANewerVersionGiveNothing)
{
    // Each status reply still carries "1.0.2" as its body, so only the status can keep it from
    // reaching the callback. The 302 points at /newer, and that route must never be requested.
    const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: /newer\r\nContent-Length: 5\r\nConnection: close\r\n\r\n1.0.2";
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nConnection: close\r\n\r\n1.0.2";
    const std::string serverError = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\nConnection: close\r\n\r\n1.0.2";

    const std::pair<const char*, std::string> cases[] = {
        { "redirect", redirect },
        { "not found", notFound },
        { "server error", serverError },
        { "same version", okReply ("1.0.1") },
        { "older version", okReply ("1.0.0") },
        { "64 bytes", okReply ("1.0.2" + std::string (59, ' ')) },
        { "empty body", okReply ("") },
        { "not text", okReply (std::string ("1.0.2\0\xff", 7)) },
        { "html page", okReply ("<html><body>1.0.2</body></html>") },
        { "not http", "1.0.2" },
    };

    for (const auto& [name, reply] : cases)
    {
        SCOPED_TRACE (name);
        LocalHttpServer server ({ { "/check", { reply } }, { "/newer", { okReply ("1.0.2") } } });
        ASSERT_TRUE (server.isListening());

        CallbackRecorder recorder;
        {
            LoopbackUpdateChecker checker;
            checker.checkForUpdate (server.url ("/check"), "1.0.1", recorder.callback());

            ASSERT_TRUE (pumpUntil ([&] { return server.finishedReplying(); }, answerTimeoutMs));
            pumpFor (quietPeriodMs);
        }
        pumpFor (50);

        EXPECT_TRUE (recorder.versions.isEmpty()) << recorder.versions.joinIntoString (",");
        // Exactly one request shows the checker neither retried nor followed the redirect.
        EXPECT_EQ (server.requestsFor ("/check"), 1);
        EXPECT_EQ (server.requestsFor ("/newer"), 0);
    }
}

TEST (UpdateCheckerFetch, StalledServerIsGivenUpWithoutACallback)
{
    // Headers promise six bytes and only five arrive: "1.0.2" must not be taken for "1.0.23".
    const std::string cases[] = {
        {},
        "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n1.0.2",
    };

    for (const auto& reply : cases)
    {
        SCOPED_TRACE (reply);
        LocalHttpServer server ({ { "/stall", { reply, true } } });
        ASSERT_TRUE (server.isListening());

        CallbackRecorder recorder;
        LoopbackUpdateChecker checker;
        checker.checkForUpdate (server.url ("/stall"), "1.0.1", recorder.callback());

        // The 5 s bound covers a stalled answer as well as the connection.
        constexpr int giveUpWithinMs = 9000;
        // The wait allows one second more than the bound, so a late hang-up fails the check below
        // instead of the wait.
        ASSERT_TRUE (pumpUntil ([&] { return server.msUntilClientHungUp().has_value(); }, giveUpWithinMs + 1000));
        EXPECT_LE (*server.msUntilClientHungUp(), giveUpWithinMs);

        pumpFor (200);
        EXPECT_TRUE (recorder.versions.isEmpty());
    }
}

TEST (UpdateCheckerFetch, DestroyingDuringAStalledRequestReturnsQuickly)
{
    LocalHttpServer server ({ { "/stall", { {}, true } } });
    ASSERT_TRUE (server.isListening());
    CallbackRecorder recorder;

    auto checker = std::make_unique<LoopbackUpdateChecker>();
    checker->checkForUpdate (server.url ("/stall"), "1.0.1", recorder.callback());
    ASSERT_TRUE (pumpUntil ([&] { return server.requestsFor ("/stall") == 1; }, answerTimeoutMs));

    // Destruction must return within 2.5 s while the server is still stalling.
    constexpr double maxDestructionMs = 2500.0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    checker.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, maxDestructionMs);

    // The cancelled request is closed at once rather than at the server's stall limit.
    ASSERT_TRUE (pumpUntil ([&] { return server.msUntilClientHungUp().has_value(); }, 3000));
    pumpFor (50);
    EXPECT_TRUE (recorder.versions.isEmpty());
}

TEST (UpdateCheckerFetch, OnlyHttpsAddressesAreFetched)
{
    struct Case
    {
        const char* scheme;
        bool fetched;
    };

    // HTTPS against the plain server fails its handshake, but the connection shows it was tried.
    const Case cases[] = { { "http://", false }, { "HTTP://", false }, { "https://", true }, { "HTTPS://", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scheme);
        LocalHttpServer server ({ { "/nimb-latest-version", { okReply ("1.0.2") } } });
        ASSERT_TRUE (server.isListening());
        const auto address = server.url ("/nimb-latest-version").replace ("http://", c.scheme);

        CallbackRecorder recorder;
        {
            // The plain checker keeps the default rule, so loopback HTTP gets no exemption here.
            UpdateChecker checker;
            checker.checkForUpdate (address, "1.0.1", recorder.callback());

            if (c.fetched)
                EXPECT_TRUE (pumpUntil ([&] { return server.finishedReplying(); }, answerTimeoutMs));
            else
                pumpFor (quietPeriodMs);
        }
        pumpFor (50);

        // The connection count tells apart an address that was refused from one that was tried and
        // failed.
        EXPECT_EQ (server.connections() > 0, c.fetched);
        EXPECT_TRUE (recorder.versions.isEmpty());
    }
}
} // namespace
