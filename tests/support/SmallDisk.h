#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

#include <unistd.h>

// A small tmpfs mounted on a folder while it lives: a disk that fills for real. Needs root and
// leave to mount; mounted() says whether it could be.
class SmallDisk {
public:
    SmallDisk(const QString &folder, const QString &size, const QString &mode = QStringLiteral("0700"))
        : m_folder(folder)
    {
        if (::geteuid() != 0)
            return;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1,mode=%2").arg(size, mode),
                                              QStringLiteral("tmpfs"), folder});
        m_mounted = mount.waitForFinished(5000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }

    // One mounted on folder, or null where this machine lets no test mount one, for the test to
    // skip.
    static std::unique_ptr<SmallDisk> mountedOn(const QString &folder, const QString &size)
    {
        auto disk = std::make_unique<SmallDisk>(folder, size);
        return disk->mounted() ? std::move(disk) : nullptr;
    }

    // Fills what room is left with the file named, block by block, until the disk takes no more.
    void fill(const QString &file) const
    {
        QFile filler(file);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // The last block may have gone in part: the disk is full to the byte.
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }

private:
    QString m_folder;
    bool m_mounted = false;
};
