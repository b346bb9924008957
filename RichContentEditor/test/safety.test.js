import { test } from 'node:test';
import assert from 'node:assert/strict';
import { attachmentIDFromMediaURL, base64DecodedSize, imageTooLargeText, pastedImageByteLimit } from '../src/model/safety.js';

const id = 'A0A0A0A0-1111-4222-8333-444455556666';

test('media addresses give an attachment id only for a UUID last piece', () => {
  const cases = [
    [`tavrel-media://attachment/${id}`, id], [`tavrel-media://attachment/${id.toLowerCase()}?x#y`, id],
    [`tavrel-media://attachment/A0A0A0A0%2D1111-4222-8333-444455556666`, id],
    [`tavrel-media://attachment/../${id}`, null], [`tavrel-media://attachment/${id}/..`, null], [`../${id}`, null],
    [`https://example.org/${id}`, null], [`tavrel-media://attachment/${id}x`, null], [`tavrel-media://attachment/{${id}}`, null],
    [`tavrel-media://attachment/%E0%A4%A`, null], [42, null],
  ];
  for (const [src, expected] of cases) assert.equal(attachmentIDFromMediaURL(src), expected, String(src));
});

test('pasted image sizes are known from the Base64 length before any decoding', () => {
  assert.equal(base64DecodedSize(''), 0);
  assert.equal(base64DecodedSize('QUJD'), 3);
  assert.equal(base64DecodedSize('QUI='), 2);
  assert.equal(base64DecodedSize('QQ=='), 1);
  assert.equal(base64DecodedSize('QUJD\nQUJD'), null, 'line breaks are not standard Base64');
  assert.equal(base64DecodedSize('QUJ'), null);
  assert.equal(base64DecodedSize('QU=D'), null);
  assert.equal(pastedImageByteLimit, 20_000_000);
  assert.equal(imageTooLargeText(20_000_001), 'That image is 20.0 MB. Images up to 20.0 MB can be added to a card.');
  assert.equal(imageTooLargeText(23_456_789), 'That image is 23.5 MB. Images up to 20.0 MB can be added to a card.');
});
