#pragma once

#include <string>

namespace devsim {

// One pseudo-terminal pair, of which this object holds only the master: the slave is the serial
// port the program under test opens. Move-only; the master closes with the object.
class PseudoTerminal {
public:
    // Opens a new pair. Throws std::system_error when the system has no pseudo-terminal left.
    static PseudoTerminal open();

    PseudoTerminal() = default;
    PseudoTerminal(PseudoTerminal &&other) noexcept;
    PseudoTerminal &operator=(PseudoTerminal &&other) noexcept;
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;
    ~PseudoTerminal();

    bool isOpen() const { return m_master >= 0; }
    int master() const { return m_master; }
    const std::string &slavePath() const { return m_slavePath; }

    // Closes the master: whoever holds the slave sees a hangup, as when a cable is pulled.
    void close();

private:
    int m_master = -1;
    std::string m_slavePath;
};

} // namespace devsim
