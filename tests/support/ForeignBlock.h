#pragma once

#include "app/SingleInstance.h"

#include <QFile>
#include <QString>

#include <sys/ipc.h>
#include <sys/shm.h>

/// A block under the key that the key file's inode folds to, made for another key file (as another session's or
/// user's can be: the key keeps only 16 bits of the inode) and held by its maker for the life of the object.
class ForeignBlock
{
public:
    explicit ForeignBlock(const QString &keyFile)
    {
        QFile file(keyFile);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.close();
        m_id = ::shmget(::ftok(QFile::encodeName(keyFile).constData(), 'Q'), SingleInstance::BlockSize,
                        0600 | IPC_CREAT | IPC_EXCL);
        if (m_id != -1)
            m_address = ::shmat(m_id, nullptr, 0);
    }
    ~ForeignBlock()
    {
        if (m_address != reinterpret_cast<void *>(-1))
            ::shmdt(m_address);
        if (m_id != -1)
            ::shmctl(m_id, IPC_RMID, nullptr);
    }
    bool isHeld() const { return m_id != -1 && m_address != reinterpret_cast<void *>(-1); }

private:
    int m_id = -1;
    void *m_address = reinterpret_cast<void *>(-1);
};
