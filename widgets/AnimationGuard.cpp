#include "widgets/AnimationGuard.h"

#include "services/Setting.h"
#include "widgets/QyxMessageBox.h"

bool animationPlays()
{
    const Setting *settings = appSetting();
    return settings->menu.showAnimation && settings->runTime.isPlayingAnimation;
}

bool refuseWhileAnimationPlays()
{
    if (!animationPlays())
        return false;
    QyxMessageBox("请先停止播放动画！", "提示", false).exec();
    return true;
}
