// Connects to the host's QWebChannel object once qwebchannel.js (injected by
// the host) has set up its transport; nothing is posted before that. The
// promise gives the function that posts one message to that object; it never
// settles when the host offers no object of that name.
export function openBridge(name) {
  return new Promise((resolve) => {
    const attempt = () => {
      const transport = globalThis.qt?.webChannelTransport;
      if (!transport || typeof globalThis.QWebChannel !== 'function') {
        setTimeout(attempt, 10);
        return;
      }
      // eslint-disable-next-line no-new
      new globalThis.QWebChannel(transport, (channel) => {
        const object = channel.objects[name];
        if (object) resolve((message) => object.post(message));
      });
    };
    attempt();
  });
}

export function connectBridge(name, onConnected) {
  openBridge(name).then(onConnected);
}
