#include "editor/UpdateChecker.h"

#include <juce_events/juce_events.h>

// Shared by the checker and its job, so that the destructor can interrupt a request the job
// is blocked in. The job registers its stream here for exactly as long as it uses it.
struct UpdateChecker::Cancellation
{
    bool attach (juce::WebInputStream& stream)
    {
        const juce::ScopedLock sl (lock);

        if (cancelled)
            return false;

        activeStream = &stream;
        return true;
    }

    void detach()
    {
        const juce::ScopedLock sl (lock);
        activeStream = nullptr;
    }

    void cancel()
    {
        const juce::ScopedLock sl (lock);
        cancelled = true;

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // Checking and posting under the lock that cancel() takes means that once the destructor
    // has begun, no result can be posted any more.
    void postUnlessCancelled (std::function<void()> call)
    {
        const juce::ScopedLock sl (lock);

        if (! cancelled)
            juce::MessageManager::callAsync (std::move (call));
    }

private:
    juce::CriticalSection lock;
    juce::WebInputStream* activeStream = nullptr;
    bool cancelled = false;
};

UpdateChecker::UpdateChecker() : UpdateChecker (AddressRule::httpsOnly) {}

UpdateChecker::UpdateChecker (AddressRule rule)
    : addressRule (rule), cancellation (std::make_shared<Cancellation>())
{
}

UpdateChecker::~UpdateChecker()
{
    // Cancelling first keeps the host's window from freezing on a slow or stalled server: the
    // job leaves its request at the next step of the transfer instead of at its timeout.
    cancellation->cancel();
    pool.removeAllJobs (true, -1);
}

bool UpdateChecker::acceptsAddress (const juce::String& address) const
{
    if (address.startsWithIgnoreCase ("https://"))
        return true;

    // No user info in the loopback rule: "http://127.0.0.1:1@host/" would reach another host.
    return addressRule == AddressRule::httpsOrLoopbackHttp
        && address.startsWithIgnoreCase ("http://127.0.0.1:")
        && ! address.containsChar ('@');
}

void UpdateChecker::checkForUpdate (const juce::String& address, const juce::String& runningVersion, Callback onNewerVersion)
{
    if (! acceptsAddress (address))
        return;

    pool.addJob ([address, runningVersion, onNewerVersion = std::move (onNewerVersion), state = cancellation]
                 {
                     fetchLatestVersion (address, runningVersion, onNewerVersion, *state);
                 });
}

void UpdateChecker::fetchLatestVersion (const juce::String& address,
                                        const juce::String& runningVersion,
                                        const Callback& onNewerVersion,
                                        Cancellation& cancellation)
{
    // JUCE applies this to the connection and also to a transfer that stalls (curl's low-speed
    // limit, WinINet's receive timeouts), so a silent server cannot hold the job for long.
    constexpr int connectionTimeoutMs = 5000;
    constexpr int httpOk = 200;
    constexpr int readLimitBytes = 64; // one more than a body may have, to see a longer one

    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);

    if (! cancellation.attach (stream))
        return;

    char body[readLimitBytes];
    int numRead = 0;

    if (stream.connect (nullptr) && stream.getStatusCode() == httpOk)
    {
        // Each pass either adds at least one byte or ends the loop.
        while (numRead < readLimitBytes)
        {
            const auto n = stream.read (body + numRead, readLimitBytes - numRead);

            if (n <= 0)
                break;

            numRead += n;
        }

        // A transfer that broke off may have delivered only the front of the version.
        if (stream.isError())
            numRead = 0;
    }

    cancellation.detach();

    if (numRead == 0 || ! onNewerVersion)
        return;

    const auto version = parseVersionBody (body, numRead);

    if (version.has_value() && isNewerVersion (*version, runningVersion))
        cancellation.postUnlessCancelled ([onNewerVersion, text = *version] { onNewerVersion (text); });
}

std::optional<juce::String> UpdateChecker::parseVersionBody (const char* data, int numBytes)
{
    constexpr int maxBodyBytes = 63;

    if (data == nullptr || numBytes < 1 || numBytes > maxBodyBytes)
        return std::nullopt;

    // Only ASCII can spell a version; anything else (NUL, control bytes, broken UTF-8) would
    // otherwise truncate the text or trip the framework's string checks.
    for (int i = 0; i < numBytes; ++i)
    {
        const auto c = static_cast<unsigned char> (data[i]);
        const auto printable = c >= 0x20 && c <= 0x7e;

        if (! printable && c != '\t' && c != '\r' && c != '\n')
            return std::nullopt;
    }

    const auto text = juce::String (data, static_cast<size_t> (numBytes)).trim();

    if (! isValidVersion (text))
        return std::nullopt;

    return text;
}

bool UpdateChecker::isValidVersion (const juce::String& text)
{
    constexpr int numParts = 3;
    constexpr int maxDigitsPerPart = 6;

    const auto parts = juce::StringArray::fromTokens (text.trim(), ".", "");

    if (parts.size() != numParts)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > maxDigitsPerPart || ! part.containsOnly ("0123456789"))
            return false;

    return true;
}

bool UpdateChecker::isNewerVersion (const juce::String& candidate, const juce::String& runningVersion)
{
    if (! isValidVersion (candidate) || ! isValidVersion (runningVersion))
        return false;

    const auto newParts = juce::StringArray::fromTokens (candidate.trim(), ".", "");
    const auto oldParts = juce::StringArray::fromTokens (runningVersion.trim(), ".", "");

    for (int i = 0; i < newParts.size(); ++i)
    {
        const auto a = newParts[i].getIntValue();
        const auto b = oldParts[i].getIntValue();

        if (a != b)
            return a > b;
    }

    return false;
}
