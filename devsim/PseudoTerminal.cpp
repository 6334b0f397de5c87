#include "PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace devsim {

namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

PseudoTerminal PseudoTerminal::open()
{
    PseudoTerminal pty;
    pty.m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty.m_master < 0)
        fail("cannot open a pseudo-terminal");
    if (::grantpt(pty.m_master) != 0 || ::unlockpt(pty.m_master) != 0)
        fail("cannot unlock the pseudo-terminal");
    char name[128];
    if (::ptsname_r(pty.m_master, name, sizeof name) != 0)
        fail("cannot name the pseudo-terminal");
    pty.m_slavePath = name;

    // Until the slave has been opened once, the master cannot tell "nobody has the port open"
    // from "the program is quiet". One open and close here makes the master report a hangup for
    // as long as the slave is closed, from the start.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        fail("cannot open the pseudo-terminal's slave");
    ::close(slave);
    return pty;
}

PseudoTerminal::PseudoTerminal(PseudoTerminal &&other) noexcept
    : m_master(std::exchange(other.m_master, -1)), m_slavePath(std::move(other.m_slavePath))
{
}

PseudoTerminal &PseudoTerminal::operator=(PseudoTerminal &&other) noexcept
{
    if (this != &other) {
        close();
        m_master = std::exchange(other.m_master, -1);
        m_slavePath = std::move(other.m_slavePath);
    }
    return *this;
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

void PseudoTerminal::close()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

} // namespace devsim
