#pragma once

#include <QString>
#include <QThread>

#include <atomic>

class WebService;

/// A hostile room member and a flooding client against the loopback service, on a thread of their own, while a test
/// or the benchmark watches the honest members. The member holds a seat in a room of its own and sends frames of
/// 66 kB that unpack to 16 MiB, twenty a second, entering again each time the service closes its connection. The
/// client keeps two uploads in flight: unsigned PUTs of 4 MiB to the object store and POSTs of 9 MiB to the web API,
/// each refused by the service.
class RoomNuisance
{
public:
    /// Makes the member's account and room on the service (this points the settings at the service and signs the test
    /// process in as that account) and starts both; started() tells whether the member got its seat.
    explicit RoomNuisance(WebService &service);
    ~RoomNuisance();
    RoomNuisance(const RoomNuisance &) = delete;
    RoomNuisance &operator=(const RoomNuisance &) = delete;

    bool started() const { return m_started; }
    /// How often the service closed the member's connection so far.
    int closes() const { return m_closes; }
    /// Frames the member sent, and uploads the service answered.
    int bombs() const { return m_bombs; }
    int uploads() const { return m_uploads; }

private:
    QThread m_thread;
    bool m_started = false;
    std::atomic<int> m_closes{0};
    std::atomic<int> m_bombs{0};
    std::atomic<int> m_uploads{0};
};
