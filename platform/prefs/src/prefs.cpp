namespace prefs {}
