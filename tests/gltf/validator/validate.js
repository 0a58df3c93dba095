// Runs the Khronos glTF validator over each .glb named on the command line
// and prints its findings; exits 1 when any file has an error or a warning.
//   node validate.js FILE...
'use strict';
const fs = require('fs');
const validator = require('gltf-validator');

async function main(files) {
  let bad = 0;
  for (const file of files) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)));
    const i = report.issues;
    console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings, ${i.numInfos} infos, ${i.numHints} hints`);
    for (const m of i.messages) console.log(`  ${m.severity} ${m.code} ${m.pointer || ''} ${m.message}`);
    if (i.numErrors > 0 || i.numWarnings > 0) bad = 1;
  }
  return bad;
}

main(process.argv.slice(2)).then((status) => process.exit(status), (e) => {
  console.error(e);
  process.exit(2);
});
