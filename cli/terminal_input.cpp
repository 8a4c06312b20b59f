/*
 * Reads lines from standard input, with or without a prompt. Prompts go to standard error, which
 * keeps them out of redirected output. readSecretLine wraps askLine, which wraps readInputLine,
 * and holds an EchoOff while the user types.
 */
#include "cli/terminal_input.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

// Turns the terminal's echo off for as long as it lives.
class EchoOff final {
public:
    EchoOff()
    {
#ifdef _WIN32
        m_input = GetStdHandle(STD_INPUT_HANDLE);
        m_active = GetConsoleMode(m_input, &m_saved) && SetConsoleMode(m_input, m_saved & ~DWORD(ENABLE_ECHO_INPUT));
#else
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_active) {
            termios silent = m_saved;
            silent.c_lflag &= ~tcflag_t(ECHO);
            // m_active ends up true only if the echo was really switched off, so the destructor
            // restores nothing that was not changed. TCSAFLUSH also drops input typed but not yet
            // read.
            m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0;
        }
#endif
    }
    ~EchoOff()
    {
        if (!m_active) {
            return;
        }
#ifdef _WIN32
        SetConsoleMode(m_input, m_saved);
#else
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
#endif
    }
    // Not copyable, since each copy would restore the terminal in its own destructor.
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    bool m_active = false;
#ifdef _WIN32
    HANDLE m_input = nullptr;
    DWORD m_saved = 0;
#else
    termios m_saved{};
#endif
};

bool inputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin));
#else
    return isatty(STDIN_FILENO);
#endif
}

} // namespace

std::optional<QString> readInputLine()
{
    std::string line;
    // Fails only when nothing is left to read: a last line without a line end is still returned,
    // and a blank line gives an empty string, not nullopt.
    if (!std::getline(std::cin, line)) {
        return std::nullopt;
    }
    // Input with Windows line ends leaves "abc\r" after getline removes the '\n'.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return QString::fromStdString(line);
}

std::optional<QString> askLine(const QString &prompt)
{
    std::fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
    std::fflush(stderr);
    return readInputLine();
}

std::optional<QString> readSecretLine(const QString &prompt)
{
    if (!inputIsTerminal()) {
        return std::nullopt;
    }
    std::optional<QString> line;
    {
        // The inner block ends the object's life right after the read, so the echo is back before
        // anything else is printed.
        const EchoOff silent;
        line = askLine(prompt);
    }
    // The user's Enter was not echoed, so the cursor still stands on the prompt's line.
    std::fprintf(stderr, "\n");
    return line;
}

} // namespace cli
