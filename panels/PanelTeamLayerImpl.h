#pragma once

#include "panels/PanelLayerImpl.h"

#include <QMap>

#include <functional>
#include <optional>

class QStackedWidget;
class UITeamPlace;

/// The layer controls of a work that paints in a room: one layer list per floor (a member's seat, whose layer id is
/// also the painter key of that member's layers), of which only the user's own can be edited.
class PanelTeamLayerImpl : public PanelLayerImpl
{
    Q_OBJECT

public:
    /// What the layer controls need of a seat of the room.
    struct Seat
    {
        int layerId = 0;
        /// 0 or less for an empty seat.
        int memberId = 0;
        QString nick;
    };
    /// Reads the member on a seat of the member panel; none when the place shows nobody.
    using SeatReader = std::function<std::optional<Seat>(UITeamPlace *place)>;

    /// SEAM: the room's member panel installs how its places are read. Until it does, a picked place shows nothing.
    static void setSeatReader(SeatReader reader);

    PanelTeamLayerImpl(QObject *book, EngineWork *work, QWidget *parent = nullptr);

    void createNewLayer() override;
    void copyLayer() override;
    void deleteLayer() override;
    void clearLayer() override;
    void mergeLayer() override;
    void autoChange() override;
    void flipH() override;
    void flipV() override;
    void renameLayer() override;

    /// Shows the floor of the seat, titled after its member.
    void showSeat(const Seat &seat);

    QStackedWidget *floorStack() const { return m_floors; }
    UILayerListView *floorList(int layerId) const { return m_floorLists.value(layerId); }
    int shownFloor() const { return m_shownFloor; }
    int ownFloor() const { return m_ownFloor; }
    bool isLoaded() const { return m_loaded; }

public slots:
    void onMasterChanged();
    void onTeamLoadOver();
    void onShowLayers(UITeamPlace *place);
    void onControlChanged();

protected:
    void buildLayerList(QBoxLayout *layout) override;
    /// The own list's current layer, only while the own floor is on show.
    EngineLayer *currentLayer() const override;

private:
    void ensureFloorList(int layerId);
    /// Whether the floor stack shows the list the user may edit.
    bool showsOwnFloor() const;
    /// Has the controls show the current layer of the floor on show.
    void announceShownFloor();
    /// Whether the floor on show is the user's own; otherwise tells the user so.
    bool guardOwnFloor();
    /// Only the owner changes the paper, and only the own list can be edited.
    void renewListStates();
    /// The user may edit the own floor (or the floor the user controls): nobody else controls it.
    static bool mayEditOwnFloor();

    QStackedWidget *m_floors = nullptr;
    QMap<int, UILayerListView *> m_floorLists;
    bool m_loaded = false;
    int m_shownFloor = 0;
    int m_ownFloor = 0;
    /// The seat last picked in the member panel.
    std::optional<Seat> m_shownSeat;
};
