// The notices queue and its message boxes, the save-failure and content
// notices, the profile recovery text and the range checks of profile values.
#include "game/base/player_notices.h"

#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/message_box_node.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "game/base/game_ids.h"
#include "game/base/game_names.h"
#include "game/base/profile_keys.h"
#include "game/base/text_lists.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <sstream>
#include <string>

namespace game {

namespace {

struct Notice {
    stringc key;
    stringw parameter;
};

struct NoticeState {
    std::deque<Notice> pending;
    // The active scene the notices wait on, and how long it has stayed so.
    NameId settlingScene;
    s32 settledMs = 0;
    bool saveFailureShown = false;
    bool profileReportTold = false;
    stringw startupFailure;
};

NoticeState& state() {
    static NoticeState notices;
    return notices;
}

// A queue that never stops growing is no help to anyone: past this many
// notices waiting, later ones are logged only.
constexpr std::size_t kMaxPendingNotices = 8;

// How long the active scene stays the same before a notice comes over it.
constexpr s32 kNoticeSettleMs = 300;

stringw bodyOf(const Notice& notice) {
    CDictionary* dictionary = getServices().getDictionary();
    if (!dictionary) return notice.parameter;
    // The parameter may itself be a reference (a reason in the player's
    // language); what came from outside was escaped when it was raised.
    return dictionary->format(notice.key, dictionary->expand(notice.parameter), stringw(), stringw(), stringw());
}

stringw numberText(f64 value) {
    std::ostringstream out;
    out << value;
    return fromUtf8(out.str().c_str());
}

stringw setName(const ProfileManager& profiles, const ParameterSet& set) {
    if (&set == profiles.commonProfile.get()) return stringw(u"the shared settings");
    return u"player \"" + set.name + u"\"";
}

void warnClamped(const ProfileManager& profiles, const ParameterSet& set, const c8* key, f64 was, f64 now) {
    getLogger()->write(u"Profile value " + fromUtf8(key) + u" of " + setName(profiles, set) + u" was " +
                           numberText(was) + u"; it is now " + numberText(now),
                       2);
}

u32 clampVolume(ProfileManager& profiles, ParameterSet& set, const c8* key, f32 fallback) {
    if (set.indexOf(key) < 0) return 0;
    const f32 value = set.getFloat(key);
    f32 now = value;
    if (!std::isfinite(value)) {
        now = fallback;
    } else if (value < 0.0f) {
        now = 0.0f;
    } else if (value > kMaxVolume) {
        now = kMaxVolume;
    }
    if (now == value) return 0;
    warnClamped(profiles, set, key, value, now);
    set.setFloat(key, now);
    return 1;
}

u32 clampIndex(ProfileManager& profiles, ParameterSet& set, const c8* key, s32 highest) {
    if (set.indexOf(key) < 0) return 0;
    const s32 value = set.getInt(key);
    const s32 now = value < -1 ? -1 : (value > highest ? highest : value);
    if (now == value) return 0;
    warnClamped(profiles, set, key, value, now);
    set.setInt(key, now);
    return 1;
}

f32 defaultVolume(const ProfileManager& profiles, const c8* key) {
    const ParameterSet* defaults = profiles.profileDefaults.get();
    return defaults && defaults->indexOf(key) >= 0 ? defaults->getFloat(key) : 40.0f;
}

stringw joinedNames(const array<stringw>& names) {
    stringw out;
    for (u32 i = 0; i < names.size(); ++i) {
        if (i > 0) out.append(u", ");
        out.append(escapeDictionaryReferences(names[i]));
    }
    return out;
}

}  // namespace

void raiseNotice(const c8* key, const stringw& parameter) {
    NoticeState& notices = state();
    if (notices.pending.size() >= kMaxPendingNotices) return;
    notices.pending.push_back(Notice{stringc(key), parameter});
}

stringw contentRootsText() {
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    stringw out;
    for (u32 i = 0; files && i < files->getArchiveCount(); ++i) {
        const IVirtualFilesReader* root = files->getArchive(i);
        if (!root) continue;
        if (!out.empty()) out.append(u", ");
        out.append(root->getArchiveName());
    }
    return out.empty() ? stringw(u"no content folder") : out;
}

void raiseContentNotice(const stringw& file, bool logged) {
    const stringw named = u"\"" + file + u"\" (looked for in " + contentRootsText() + u")";
    if (!logged) getLogger()->write(u"The game could not read the file " + named, 3);
    raiseNotice("ContentMissing", escapeDictionaryReferences(named));
}

void noticeSaveFailures() {
    EngineDevice* device = getDevice();
    ProfileManager* profiles = device ? device->getProfileManager() : nullptr;
    if (!profiles) return;
    const SaveFailureReason failure = profiles->takeSaveFailure();
    NoticeState& notices = state();
    if (failure.kind == SaveFailure::None || notices.saveFailureShown) return;
    notices.saveFailureShown = true;
    stringw reason;
    switch (failure.kind) {
        case SaveFailure::DiskFull: reason = u"%SaveFailed_DiskFull%"; break;
        case SaveFailure::NotWritable: reason = u"%SaveFailed_NotWritable%"; break;
        default: reason = escapeDictionaryReferences(failure.text); break;
    }
    raiseNotice("SaveFailed", reason);
}

void showPendingNotices(SceneManager* ui, s32 elapsedMs) {
    NoticeState& notices = state();
    if (!ui || notices.pending.empty()) return;
    SceneNode* active = ui->getActiveScene();
    // The loading scene only passes through: hidden under the scene it opens,
    // it would take a box shown over it out of sight with it.
    if (!active || active->isKindOf(NodeTypeId::MessageBox) || ui->isInTransition(active) ||
        active->isKindOf(GameTypeId::IntroScene)) {
        notices.settledMs = 0;
        return;
    }
    // A scene that has just come in may open the next one at once (the
    // player list opens the name entry): a box shown over it would lie under
    // that one, drawn on top but deaf to the keys. The box waits until the
    // active scene has stayed the same for a moment.
    if (active->getName() != notices.settlingScene) {
        notices.settlingScene = active->getName();
        notices.settledMs = 0;
        return;
    }
    notices.settledMs = static_cast<s32>(
        std::min<s64>(kNoticeSettleMs, static_cast<s64>(notices.settledMs) + std::max<s32>(elapsedMs, 0)));
    if (notices.settledMs < kNoticeSettleMs) return;
    array<stringw> buttons;
    buttons.push_back(stringw(u"%OkBtn%"));
    SceneNode* box = active->showMessageBox(names::MessageBox1Button(), buttons, stringw(u"%Warning%"),
                                            bodyOf(notices.pending.front()));
    // No box template yet (the first scenes carry none): tried again later.
    if (!box) return;
    if (box->isKindOf(NodeTypeId::MessageBox)) static_cast<MessageBoxNode*>(box)->setReportsResult(false);
    notices.pending.pop_front();
}

u32 pendingNoticeCount() { return static_cast<u32>(state().pending.size()); }

void resetNotices() { state() = NoticeState(); }

void setStartupFailure(const stringw& text) { state().startupFailure = text; }
const stringw& startupFailure() { return state().startupFailure; }

bool takeProfileReportTurn() {
    NoticeState& notices = state();
    if (notices.profileReportTold) return false;
    notices.profileReportTold = true;
    return true;
}

stringw profileRecoveryText(const ProfileLoadReport& report) {
    CDictionary* dictionary = getServices().getDictionary();
    if (!dictionary || !report.anyDamaged()) return stringw();
    const stringw names = joinedNames(report.recoveredPlayers);
    const stringw unread(static_cast<s32>(report.unreadRecords));
    const stringw none;
    stringw text;
    switch (report.user) {
        case ProfileFileState::Repaired:
            text = names.empty() ? dictionary->lookup("ProfilesDamaged")
                                 : dictionary->format("ProfilesRepaired", names, none, none, none);
            break;
        case ProfileFileState::PartlyRecovered:
        case ProfileFileState::FromBackup:
            if (names.empty()) {
                text = dictionary->lookup("ProfilesDamaged");
            } else if (report.unreadRecords > 0) {
                text = dictionary->format("ProfilesPartlyRecovered", names, unread, none, none);
            } else {
                text = dictionary->format("ProfilesRepaired", names, none, none, none);
            }
            break;
        case ProfileFileState::Lost: text = dictionary->lookup("ProfilesDamaged"); break;
        default: break;
    }
    if (ProfileLoadReport::isDamaged(report.common)) {
        if (!text.empty()) text.append(u" ");
        text.append(dictionary->lookup("CommonProfileDamaged"));
    }
    return text;
}

u32 clampProfileValues(ProfileManager& profiles, s32 maxLevelIndex) {
    u32 changed = 0;
    const s32 highest = maxLevelIndex < -1 ? -1 : maxLevelIndex;
    auto volumes = [&](ParameterSet& set) {
        changed += clampVolume(profiles, set, ProfileKey::SoundVolume, defaultVolume(profiles, ProfileKey::SoundVolume));
        changed += clampVolume(profiles, set, ProfileKey::MusicVolume, defaultVolume(profiles, ProfileKey::MusicVolume));
    };
    if (profiles.commonProfile) volumes(*profiles.commonProfile);
    for (u32 i = 0; i < profiles.getProfileCount(); ++i) {
        ParameterSet& player = *profiles.profileAt(i);
        volumes(player);
        changed += clampIndex(profiles, player, ProfileKey::MaxUnlockedLevelIndex, highest);
        changed += clampIndex(profiles, player, ProfileKey::LevelIndex, highest);
        // A level number counted from 1, or -1.
        changed += clampIndex(profiles, player, ProfileKey::FirstPassedLevelNum, highest + 1);
    }
    return changed;
}

}  // namespace game
