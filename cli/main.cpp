#include "cli/CliApp.h"

#include <iostream>

#ifdef _WIN32

#include "files/Utf16.h"

#include <cstring>
#include <streambuf>
#include <string>
#include <vector>

#include "files/WinApi.h"

#include <shellapi.h>

namespace {

// The arguments as the shell gave them, in UTF-16, so that a file name in any
// script (Chinese in a Western code page, say) arrives whole.
std::vector<std::string> commandLineArguments()
{
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; words && i < count; ++i)
        args.push_back(quendrel::Utf8FromUtf16(words[i]));
    ::LocalFree(words);
    return args;
}

// Takes the program's UTF-8 text and hands it on line by line: to a console
// as UTF-16, which shows every character whatever the console's code page;
// to a file or pipe as the UTF-8 bytes themselves.
class StandardHandleBuffer final : public std::streambuf {
public:
    explicit StandardHandleBuffer(DWORD which) : m_handle(::GetStdHandle(which))
    {
        DWORD mode = 0;
        m_console = m_handle && m_handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(m_handle, &mode);
    }
    ~StandardHandleBuffer() override { send(true); }

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        m_pending.push_back(traits_type::to_char_type(ch));
        if (ch == '\n')
            send(false);
        return ch;
    }

    std::streamsize xsputn(const char* text, std::streamsize n) override
    {
        m_pending.append(text, static_cast<std::size_t>(n));
        if (std::memchr(text, '\n', static_cast<std::size_t>(n)))
            send(false);
        return n;
    }

    int sync() override
    {
        send(false);
        return 0;
    }

private:
    // Keeps back a character whose bytes have not all arrived, so that the
    // console never gets half of one.
    std::size_t completeLength() const
    {
        std::size_t end = m_pending.size();
        for (std::size_t back = 1; back <= 3 && back <= m_pending.size(); ++back) {
            const auto byte = static_cast<unsigned char>(m_pending[end - back]);
            if ((byte & 0xC0) == 0x80)
                continue;
            const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return needed > back ? end - back : end;
        }
        return end;
    }

    void send(bool everything)
    {
        const std::size_t n = everything ? m_pending.size() : completeLength();
        if (n == 0 || !m_handle || m_handle == INVALID_HANDLE_VALUE) {
            if (everything)
                m_pending.clear();
            return;
        }
        std::wstring wide;
        if (m_console && quendrel::Utf16FromUtf8(std::string_view(m_pending).substr(0, n), wide)) {
            for (std::size_t at = 0; at < wide.size();) {
                DWORD done = 0;
                if (!::WriteConsoleW(m_handle, wide.data() + at, static_cast<DWORD>(wide.size() - at), &done, nullptr)
                    || done == 0)
                    break;
                at += done;
            }
        } else {
            for (std::size_t at = 0; at < n;) {
                DWORD done = 0;
                if (!::WriteFile(m_handle, m_pending.data() + at, static_cast<DWORD>(n - at), &done, nullptr)
                    || done == 0)
                    break;
                at += done;
            }
        }
        m_pending.erase(0, n);
    }

    HANDLE m_handle;
    bool m_console = false;
    std::string m_pending;
};

} // namespace

int main()
{
    const std::vector<std::string> args = commandLineArguments();
    StandardHandleBuffer outBuffer(STD_OUTPUT_HANDLE), errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer), err(&errBuffer);
    const int status = quendrel::cli::run(args, out, err);
    out.flush();
    err.flush();
    return status;
}

#else

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return quendrel::cli::run(args, std::cout, std::cerr);
}

#endif
