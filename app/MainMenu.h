// The main menu: "Orbo Visualizer", "View" and "Window", with their items and shortcuts.
#pragma once

class QMenuBar;

namespace orbo {

class AppDelegate;
class MainWindow;

QMenuBar* buildMainMenu(AppDelegate& delegate, MainWindow& window);

} // namespace orbo
