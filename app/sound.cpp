#include "app/sound.h"

#include "app/common_item.h"
#include "engine/audio.h"
#include "engine/director.h"

namespace zabolin {

void soundPlay(const std::string& path) {
    if (CommonItem::sharedCommonItem()->m_soundOff != 0) return;
    if (zb::Director* d = zb::Director::get()) d->audio().playEffect(path, false, 1.0f, 0.0f, 1.0f);
}

void stopMusicIfSoundOn() {
    if (CommonItem::sharedCommonItem()->m_soundOff != 0) return;
    if (zb::Director* d = zb::Director::get()) d->audio().stopMusic();
}

}  // namespace zabolin
