#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

// Asks the maker's server, off the message thread, whether a newer version has been
// published. The answer is a short text of three dot-separated numbers; only a valid version
// newer than the running one reaches the callback, always on the message thread. Every
// failure is silent.
class UpdateChecker
{
public:
    using Callback = std::function<void (const juce::String& newerVersion)>;

    // The maker's site: the version text and every page the editor links to live under it.
    static constexpr const char* siteAddress = "https://quorvant.com";
    static constexpr const char* latestVersionPath = "/nimb-latest-version";
    static constexpr const char* runningVersionText = NIMB_VERSION_STRING;

    // siteAddress followed by the path ("" for the site root).
    static juce::String siteAddressOf (const char* path) { return juce::String (siteAddress) + path; }
    static juce::String latestVersionAddress() { return siteAddressOf (latestVersionPath); }

    enum class AddressRule
    {
        httpsOnly,
        httpsOrLoopbackHttp // tests only: a local plain-HTTP server on 127.0.0.1
    };

    UpdateChecker();

    // Cancels a request in flight and waits for its job to return, which then takes at most
    // about a second.
    ~UpdateChecker();

    // Message thread; returns at once. Addresses other than https:// are ignored.
    void checkForUpdate (const juce::String& address, const juce::String& runningVersion, Callback onNewerVersion);

    static bool isValidVersion (const juce::String& text);
    static bool isNewerVersion (const juce::String& candidate, const juce::String& runningVersion);

    // The response body as a trimmed, valid version text, or nothing: bodies of 1 to 63 bytes of
    // printable ASCII (tabs and line ends allowed) only.
    static std::optional<juce::String> parseVersionBody (const char* data, int numBytes);

    // Message thread, before checkForUpdate. For an editor whose update address a test chose.
    void setAddressRule (AddressRule rule) noexcept { addressRule = rule; }

protected:
    explicit UpdateChecker (AddressRule rule);

private:
    struct Cancellation;

    bool acceptsAddress (const juce::String& address) const;

    static void fetchLatestVersion (const juce::String& address,
                                    const juce::String& runningVersion,
                                    const Callback& onNewerVersion,
                                    Cancellation& cancellation);

    AddressRule addressRule;
    std::shared_ptr<Cancellation> cancellation;
    juce::ThreadPool pool { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};
