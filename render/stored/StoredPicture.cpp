/*
 * Reads the picture settings out of the settings store into plain value records.
 * storedPictureSettings combines the style with the ribbon and contour records. Reals arrive
 * through finiteReal, and the lobe band and line counts also pass through roundedCount.
 */
#include "render/stored/StoredPicture.h"

#include "render/RenderMath.h"
#include "store/SettingsStore.h"

namespace orbo::render {

KnobWaveStyle storedStyle(const SettingsStore& store) {
    return parseKnobWaveStyle(store.string(keys::knobWaveStyle));
}

RibbonSettings storedRibbonSettings(const SettingsStore& store) {
    RibbonSettings s;
    s.tube3D = store.boolean(keys::ribbonWindowTube);
    s.spinOn = store.boolean(keys::ribbonWindowSpinOn);
    s.drift = store.boolean(keys::ribbonWindowDrift);
    s.randomness = store.finiteReal(keys::ribbonWindowRandom);
    s.spinSpeed = store.finiteReal(keys::ribbonWindowSpinSpeed);
    s.angleDeg = store.finiteReal(keys::ribbonWindowAngle);
    s.tiltDeg = store.finiteReal(keys::ribbonWindowTilt);
    s.solid = store.finiteReal(keys::ribbonWindowSolid);
    s.petals = store.finiteReal(keys::ribbonPetals);
    return s;
}

ContourSettings storedContourSettings(const SettingsStore& store) {
    ContourSettings s;
    // The contours read the ribbon's drift key, so one setting turns colour drift on or off for
    // both styles.
    s.drift = store.boolean(keys::ribbonWindowDrift);
    s.bands = roundedCount(store.finiteReal(keys::lobeBands), 16);
    s.rings = roundedCount(store.finiteReal(keys::lobeLines), 32);
    s.size = store.finiteReal(keys::lobeSize);
    s.spin = store.boolean(keys::lobeSpinOn);
    s.spinSpeed = store.finiteReal(keys::lobeSpinSpeed);
    s.separation = store.finiteReal(keys::lobeSep);
    return s;
}

PictureSettings storedPictureSettings(const SettingsStore& store) {
    return {storedStyle(store), storedRibbonSettings(store), storedContourSettings(store)};
}

} // namespace orbo::render
