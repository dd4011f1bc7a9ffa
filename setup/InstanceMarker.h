#pragma once

#include <QSharedMemory>

#include <memory>

/// The block that tells the painting program, the installer and the uninstaller of each other: whoever can attach to
/// it knows that one of them is at work. The painting program holds it while it runs; the installer and the
/// uninstaller hold one while they change the program folder.
class InstanceMarker
{
public:
    /// The size of the block that the installer and the uninstaller hold.
    static constexpr int HeldSize = 512;

    InstanceMarker();

    /// True when the program, an installer or an uninstaller runs now.
    static bool othersRunning();

    /// Makes the block; false when somebody else holds it.
    bool hold();
    void release();
    bool held() const { return m_block && m_block->isAttached(); }

private:
    // A block named by its key file can be made only once, so each hold takes a new one.
    std::unique_ptr<QSharedMemory> m_block;
};
