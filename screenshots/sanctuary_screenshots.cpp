// The sanctuary's panel scenes: the harvest card (with the creature, and with the chief standing
// in), the collection, a companion page and the chief mascot's page, light and dark; and one
// sequence of mascot frames (blink, ear flick, tail sway, falling asleep, reading) for review.

#include <string>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "app/sanctuary/focus_creature_art.h"
#include "app/sanctuary/reader_sanctuary_controller.h"
#include "app/sanctuary/tindrel_layer_rig.h"
#include "core/sanctuary/focus_sanctuary_store.h"
#include "core/sanctuary/focus_sanctuary_stores.h"
#include "screenshots/panel_screenshots.h"
#include "screenshots/sanctuary_sample_scene.h"

namespace ls {

namespace {

using Setup = std::function<void(SanctuarySampleScene&)>;

PanelScreenshot layerScene(std::string name, AppAppearance appearance, QSize size, bool collectionVisible,
                           Setup setup) {
  PanelScreenshot scene;
  scene.name = std::move(name);
  scene.appearance = appearance;
  scene.size = size;
  scene.make = [collectionVisible, setup](QQmlEngine& engine, QObject* owner) -> QObject* {
    auto* sample = new SanctuarySampleScene(collectionVisible, owner);
    setup(*sample);
    return sample->loadLayer(engine);
  };
  return scene;
}

QVariantList chiefLayerList() {
  QVariantList layers;
  const auto& artwork = ChiefTindrelPresence::cachedArtwork();
  if (!artwork) return layers;
  for (auto slot : kTindrelLayerSlots) {
    const auto& asset = artwork->assets.at(slot);
    layers.push_back(QVariantMap{{"url", sanctuaryArtUrl(asset.image)},
                                 {"anchorX", asset.anchor.x},
                                 {"anchorY", asset.anchor.y}});
  }
  return layers;
}

PanelScreenshot mascotFrame(int index, TindrelRigPose pose, double progress) {
  PanelScreenshot scene;
  char name[64];
  std::snprintf(name, sizeof name, "sanctuary-mascot-frame-%02d-%s", index, rawValue(pose).data());
  scene.name = name;
  scene.size = QSize(360, 360);
  scene.make = [pose, progress](QQmlEngine& engine, QObject*) -> QObject* {
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
import Tindrel.Sanctuary
Rectangle {
    property alias rig: figure
    color: SanctuaryColors.paper
    TindrelLayerRig { id: figure; anchors.fill: parent; anchors.margins: 12; emoji: "🌙" }
}
)",
                      QUrl(QStringLiteral("qrc:/sanctuary-frames/Frame.qml")));
    auto* root = component.create();
    if (!root) return nullptr;
    const TindrelRigPoseFrame frame{pose, progress, true};
    QVariantList rotations, opacities;
    for (auto slot : kTindrelLayerSlots) {
      rotations.push_back(frame.transform(slot).rotationDegrees);
      opacities.push_back(frame.transform(slot).opacity);
    }
    const auto whole = frame.rigTransform();
    auto* rig = root->property("rig").value<QObject*>();
    rig->setProperty("layers", chiefLayerList());
    rig->setProperty("rotations", rotations);
    rig->setProperty("opacities", opacities);
    rig->setProperty("rigOffsetX", whole.offsetX);
    rig->setProperty("rigOffsetY", whole.offsetY);
    rig->setProperty("rigRotation", whole.rotationDegrees);
    rig->setProperty("rigScaleY", whole.scaleY);
    return root;
  };
  return scene;
}

// The reader's top-bar entries with a companion chosen: the growth point and its portrait.
PanelScreenshot topBarScene(AppAppearance appearance) {
  PanelScreenshot scene;
  scene.name = appearance == AppAppearance::light ? "sanctuary-top-bar-companion-light" : "sanctuary-top-bar-companion-dark";
  scene.appearance = appearance;
  scene.size = QSize(200, 64);
  scene.make = [](QQmlEngine& engine, QObject* owner) -> QObject* {
    auto* sample = new SanctuarySampleScene(true, owner);
    sample->adopt(1);
    sample->openCollection(sample->stores().sessions->zoo().front().creature.id);
    sample->controller().toggleCompanion();
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
import Tindrel.Shell
import Tindrel.Sanctuary
Rectangle {
    required property var controller
    color: Tokens.lsBgApp
    SanctuaryTopBarButtons {
        anchors.centerIn: parent
        controller: parent.controller
        scale: 1.6
    }
}
)",
                      QUrl(QStringLiteral("qrc:/sanctuary-frames/TopBar.qml")));
    return component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(&sample->controller())}});
  };
  return scene;
}

}  // namespace

std::vector<PanelScreenshot> sanctuaryScreenshots() {
  std::vector<PanelScreenshot> scenes;
  const QSize window(900, 1080);
  for (auto appearance : {AppAppearance::light, AppAppearance::dark}) {
    const std::string suffix = appearance == AppAppearance::light ? "-light" : "-dark";
    scenes.push_back(layerScene("sanctuary-harvest-card" + suffix, appearance, window, true, [](auto& s) {
      s.adopt(1);
      s.revealHarvest();
    }));
    scenes.push_back(layerScene("sanctuary-harvest-card-chief" + suffix, appearance, window, false,
                                [](auto& s) { s.revealHarvest(); }));
    scenes.push_back(layerScene("sanctuary-collection" + suffix, appearance, QSize(1000, 1100), true, [](auto& s) {
      s.adopt(4);
      s.openCollection();
    }));
    scenes.push_back(layerScene("sanctuary-collection-empty" + suffix, appearance, window, true,
                                [](auto& s) { s.openCollection(); }));
    scenes.push_back(layerScene("sanctuary-companion-page" + suffix, appearance, QSize(1000, 1100), true, [](auto& s) {
      s.adopt(3);
      const auto zoo = s.stores().sessions->zoo();
      s.openCollection(zoo.front().creature.id);
      s.controller().toggleCompanion();
    }));
    scenes.push_back(topBarScene(appearance));
    scenes.push_back(layerScene("sanctuary-chief-sheet" + suffix, appearance, QSize(1000, 1100), false,
                                [](auto& s) { s.openChief(); }));
  }
  const std::pair<TindrelRigPose, double> frames[] = {
      {TindrelRigPose::idle, 0},       {TindrelRigPose::blink, 0.25},    {TindrelRigPose::blink, 0.5},
      {TindrelRigPose::blink, 0.75},   {TindrelRigPose::earFlick, 0.25}, {TindrelRigPose::earFlick, 0.5},
      {TindrelRigPose::tailSway, 0.25}, {TindrelRigPose::tailSway, 0.5}, {TindrelRigPose::tailSway, 0.75},
      {TindrelRigPose::sleep, 0.5},    {TindrelRigPose::sleep, 1},       {TindrelRigPose::gazeReading, 1},
  };
  int index = 0;
  for (const auto& [pose, progress] : frames) scenes.push_back(mascotFrame(index++, pose, progress));
  return scenes;
}

}  // namespace ls
