#include "common/SystemProxy.h"

#include <windows.h>
#include <winhttp.h>

#include <mutex>

#include "common/Utf8.h"

namespace Telvora {
namespace {

std::string Utf8(const wchar_t* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    Utf16ToUtf8 converter(out);
    for (; *text != L'\0'; ++text)
        converter.Add(static_cast<uint16_t>(*text));
    converter.Finish();
    return out;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

// WinHTTP hands its texts out in GlobalAlloc'ed memory that the caller frees.
class GlobalText
{
public:
    explicit GlobalText(wchar_t* text) : text(text) {}
    ~GlobalText()
    {
        if (text != nullptr)
            GlobalFree(text);
    }
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    std::string Utf8Text() const { return Utf8(text); }
    bool Empty() const { return text == nullptr || *text == L'\0'; }

private:
    wchar_t* text;
};

class InternetHandle
{
public:
    explicit InternetHandle(HINTERNET handle) : handle(handle) {}
    ~InternetHandle()
    {
        if (handle != nullptr)
            WinHttpCloseHandle(handle);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET Get() const { return handle; }

private:
    HINTERNET handle;
};

std::string ErrorText(DWORD error)
{
    const char* name = "";
    switch (error) {
    case ERROR_WINHTTP_AUTODETECTION_FAILED:
        name = ": no auto-config script found";
        break;
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
        name = ": the auto-config script could not be downloaded";
        break;
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT:
        name = ": the auto-config script failed";
        break;
    case ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR:
        name = ": the auto-proxy service failed";
        break;
    default:
        break;
    }
    return "WinHTTP error " + std::to_string(error) + name;
}

// Runs the auto-config script (found by detection when `scriptUrl` is empty)
// for `url`. False, with the reason, when there was none or it failed.
bool RunAutoProxy(const std::wstring& url, const std::wstring& scriptUrl, SystemProxy& answer, std::string& failure)
{
    const InternetHandle session(
        WinHttpOpen(L"Telvora", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session.Get() == nullptr) {
        failure = ErrorText(GetLastError());
        return false;
    }
    // The script comes from the network: a server that does not answer must not
    // hold the request up for long.
    WinHttpSetTimeouts(session.Get(), 5000, 5000, 10000, 10000);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (scriptUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        // One kind per call: Wine refuses detection and a script URL together.
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl.c_str();
    }
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session.Get(), url.c_str(), &options, &info)) {
        failure = ErrorText(GetLastError());
        return false;
    }
    const GlobalText proxy(info.lpszProxy);
    const GlobalText bypass(info.lpszProxyBypass);
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        answer.proxy = proxy.Utf8Text();
        answer.bypass = bypass.Utf8Text();
    }
    return true;
}

// The first failure of the automatic settings in this process; later requests
// skip them and use what remains.
std::mutex failureLock;
std::string automaticFailure;

} // namespace

SystemProxy SystemProxyFor(const std::string& url)
{
    SystemProxy answer;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return answer;
    const GlobalText autoConfigUrl(config.lpszAutoConfigUrl);
    const GlobalText manualProxy(config.lpszProxy);
    const GlobalText manualBypass(config.lpszProxyBypass);
    answer.autoConfigUrl = autoConfigUrl.Utf8Text();

    if (config.fAutoDetect || !autoConfigUrl.Empty()) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (automaticFailure.empty()) {
            // Detection first, then the script named in the settings, as the
            // system's own browser does.
            const std::wstring wideUrl = Wide(url);
            std::string failure;
            if (config.fAutoDetect && RunAutoProxy(wideUrl, std::wstring(), answer, failure)) {
                answer.source = SystemProxySource::AutoDetect;
                return answer;
            }
            if (!autoConfigUrl.Empty()) {
                std::string scriptFailure;
                if (RunAutoProxy(wideUrl, Wide(answer.autoConfigUrl), answer, scriptFailure)) {
                    answer.source = SystemProxySource::AutoConfig;
                    return answer;
                }
                failure = failure.empty() ? scriptFailure : failure + "; " + scriptFailure;
            }
            automaticFailure = failure;
        }
        answer.automaticFailure = automaticFailure;
    }
    if (!manualProxy.Empty()) {
        answer.source = SystemProxySource::Manual;
        answer.proxy = manualProxy.Utf8Text();
        answer.bypass = manualBypass.Utf8Text();
    }
    return answer;
}

} // namespace Telvora
