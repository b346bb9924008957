// Connects to the host's QWebChannel object once qwebchannel.js (injected by
// the host) has set up its transport; nothing is posted before that.
export function connectBridge(name, onConnected) {
  const attempt = () => {
    const transport = globalThis.qt?.webChannelTransport;
    if (!transport || typeof globalThis.QWebChannel !== 'function') {
      setTimeout(attempt, 10);
      return;
    }
    // eslint-disable-next-line no-new
    new globalThis.QWebChannel(transport, (channel) => {
      const object = channel.objects[name];
      if (object) onConnected((message) => object.post(message));
    });
  };
  attempt();
}
