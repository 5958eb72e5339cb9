// Runs in every frame: on the background's asking, walks this frame's
// document for the elements the check reads (link elements, embedded items
// and frames), with their attributes as written. It only reports what the
// page shows; it changes no setting and names no file.
(() => {
    const api = globalThis.browser ?? globalThis.chrome;
    const TAGS = 'link, img, embed, applet, object, frame, iframe';
    const MAX_ELEMENTS = 20000;
    const MAX_VALUE = 8192;

    function walk() {
        const elements = [];
        for (const element of document.querySelectorAll(TAGS)) {
            if (elements.length >= MAX_ELEMENTS)
                break;
            const attributes = {};
            for (const attribute of element.attributes)
                attributes[attribute.name.toLowerCase()] = attribute.value.slice(0, MAX_VALUE);
            elements.push({ tag: element.tagName, attributes });
        }
        return { url: document.URL, elements };
    }

    api.runtime.onMessage.addListener((message, sender, reply) => {
        if (sender.id === api.runtime.id && message?.type === 'walk')
            reply(walk());
    });
})();
