// loadTarnix(): the module for a page's worker, its bytes fetched first beside this
// script, so that a missing or failed download rejects the promise this returns (and
// only it) with the reason, rather than failing inside the module's start.
function loadTarnix() {
  return fetch('tarnix.wasm')
    .then((response) => {
      if (!response.ok) throw new Error(`tarnix.wasm: ${response.status} ${response.statusText}`);
      return response.arrayBuffer();
    })
    .then((bytes) => createTarnix({ wasmBinary: bytes }));
}
