#include "BenchWindow.h"

#include <QCoreApplication>

#include <stdexcept>

BenchWindow::BenchWindow(const std::string &com4Path, const std::string &com3Path)
    : m_com4Path(com4Path)
{
    qputenv("ELEXS_COM4", QByteArray::fromStdString(com4Path));
    qputenv("ELEXS_COM3", QByteArray::fromStdString(com3Path));
    m_window = std::make_unique<Velorin>(m_link);
    // A modal box would wait for a click that never comes; the text is kept instead.
    m_window->setMessagePresenter([this](const QString &text) { m_messages << text; });
    m_window->Form_Load();
    m_window->show();
    settle();
    if (!m_messages.isEmpty() || !m_window->Check1->isChecked())
        throw std::runtime_error("the window did not open COM4 (" + com4Path + "): " +
                                 m_messages.join(QStringLiteral("; ")).toStdString());
}

BenchWindow::~BenchWindow()
{
    // The window closes the port while the library is still loaded.
    m_window.reset();
    qunsetenv("ELEXS_COM4");
    qunsetenv("ELEXS_COM3");
}

void BenchWindow::pressStart()
{
    m_window->Command1->click();
}

void BenchWindow::pressAuto()
{
    m_window->Command2->click();
}

void BenchWindow::releasePort()
{
    m_link.closeCom();
}

void BenchWindow::reclaimPort()
{
    if (m_link.openCom("COM4:38400,N,8,2") == 0)
        throw std::runtime_error("the window's COM4 (" + m_com4Path + ") did not open again");
}

void BenchWindow::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
