// validate.js SCHEMA REPORT...: checks each report against the schema, which is written
// in JSON Schema 2020-12, with the string formats it names (uri, date-time).
// Prints what is wrong with each invalid report and exits 1 if any is invalid.
'use strict';
const fs = require('node:fs');
const Ajv2020 = require('ajv/dist/2020');
const addFormats = require('ajv-formats');

const [schemaPath, ...reports] = process.argv.slice(2);
if (!schemaPath || reports.length === 0) {
  console.error('usage: validate.js SCHEMA REPORT...');
  process.exit(2);
}
const ajv = new Ajv2020({ strict: false, allErrors: true });
addFormats(ajv);
const validate = ajv.compile(JSON.parse(fs.readFileSync(schemaPath, 'utf8')));
let failed = false;
for (const report of reports) {
  if (validate(JSON.parse(fs.readFileSync(report, 'utf8')))) continue;
  failed = true;
  console.error(`${report}: not valid against ${schemaPath}`);
  for (const error of validate.errors) console.error(`  ${error.instancePath || '/'} ${error.message}`);
}
process.exit(failed ? 1 : 0);
