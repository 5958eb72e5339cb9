// Chromium's service worker cannot play audio: this hidden document plays
// the sounds the background names. `played` keeps their names, newest last.
const api = globalThis.chrome;
const MAX_KEPT = 20;
globalThis.played = [];

api.runtime.onMessage.addListener((message, sender) => {
    if (sender.id !== api.runtime.id || message?.type !== 'play-sound' || !/^sound-\d+\.wav$/.test(message.file ?? ''))
        return;
    globalThis.played = [...globalThis.played, message.file].slice(-MAX_KEPT);
    new Audio(api.runtime.getURL(`sounds/${message.file}`)).play().catch(() => {
        // No audio device: the sound is skipped.
    });
});
