// Preferences and resource-file search: filled in by the resource work.
namespace prefs {}
