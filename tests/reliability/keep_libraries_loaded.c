/* Preloaded into sanitized test runs only: dlclose keeps every library
 * mapped, so the leak check at exit still sees the code of the GL driver
 * stack that the window system loaded and closed again (GLX unloads its
 * driver with the display). A driver allocation then names its library, which
 * the suppressions match by name; without this it is an "<unknown module>"
 * that no rule can tell from a leak of ours. Built without sanitizers: the
 * runs' helpers (sh, ffmpeg, xdotool) load it too. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
