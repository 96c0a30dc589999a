// What the shell's page keeps on the device, read from inside the page by WebDriver scripts.

/** A page expression: a promise of the number of notes in every note database of the page. */
export const notesOnDeviceScript = `(async () => {
    let notes = 0;
    for (const { name } of await indexedDB.databases()) {
      if (!name.startsWith("orvu-cache-v1:")) continue;
      const db = await new Promise((res, rej) => { const r = indexedDB.open(name); r.onsuccess = () => res(r.result); r.onerror = () => rej(r.error); });
      if (db.objectStoreNames.contains("notes"))
        notes += await new Promise((res) => { const c = db.transaction("notes").objectStore("notes").count(); c.onsuccess = () => res(c.result); });
      db.close();
    }
    return notes;
  })()`;

/** The number of notes the shell's page holds on the device (0 when it cannot be read). */
export const notesOnDevice = (shell) => shell.executeAsync(`${notesOnDeviceScript}.then(done, () => done(0))`);
