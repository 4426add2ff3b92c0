'use strict';
// The web remote. Every text from the server goes into the page as text (textContent), never as markup; the
// token lives in this tab's sessionStorage only, and the address loses its ?code= once signed in.
(function () {
  const tokenKey = 'korvid.token';
  const byId = (id) => document.getElementById(id);
  let source = null;
  let kind = 'live';

  function element(tag, text, attributes) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = String(text);
    for (const [name, value] of Object.entries(attributes || {})) node.setAttribute(name, value);
    return node;
  }

  async function api(method, path, body) {
    const headers = { 'Authorization': 'Bearer ' + (sessionStorage.getItem(tokenKey) || '') };
    const options = { method, headers };
    if (method !== 'GET') {
      headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body || {});
    }
    const response = await fetch('/api/' + path, options);
    const answer = await response.json();
    if (response.status === 401 && path !== 'auth') showSignIn('Signed out: enter the code shown on the TV.');
    if (!response.ok) throw new Error(answer.error || ('HTTP ' + response.status));
    return answer;
  }

  function showSignIn(message) {
    sessionStorage.removeItem(tokenKey);
    byId('remote').hidden = true;
    byId('signin').hidden = false;
    byId('signin-error').textContent = message || '';
  }

  async function signIn(code) {
    const response = await fetch('/api/auth', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code }),
    });
    const answer = await response.json();
    if (!answer.success) {
      showSignIn(answer.error || 'Sign-in failed');
      return;
    }
    sessionStorage.setItem(tokenKey, answer.token);
    history.replaceState(null, '', location.pathname);
    await showRemote();
  }

  async function showRemote() {
    byId('signin').hidden = true;
    byId('remote').hidden = false;
    const answer = await api('GET', 'providers');
    const nav = byId('sources');
    nav.replaceChildren();
    for (const name of Object.keys(answer.providers)) {
      const button = element('button', name, { 'data-source': name });
      button.addEventListener('click', () => { source = name; browse(); });
      nav.appendChild(button);
    }
    const status = await api('GET', 'status');
    byId('status').textContent = status.providersCount + ' sources';
  }

  async function browse() {
    for (const button of byId('sources').children) button.classList.toggle('active', button.dataset.source === source);
    for (const button of byId('kinds').children) button.classList.toggle('active', button.dataset.kind === kind);
    const answer = await api('GET', 'browse/' + encodeURIComponent(source) + '/' + kind);
    const categories = byId('categories');
    categories.replaceChildren();
    byId('items').replaceChildren();
    if (answer.message) categories.appendChild(element('p', answer.message));
    for (const group of answer.categories) {
      const button = element('button', group.name, { 'data-category': group.id });
      button.addEventListener('click', () => showItems(group));
      categories.appendChild(button);
    }
  }

  function showItems(group) {
    const list = byId('items');
    list.replaceChildren();
    for (const item of group.channels || group.movies || group.series || []) {
      const row = element('li', item.name);
      if (item.epgInfo) row.appendChild(element('small', item.epgInfo.title));
      if (item.type === 'live' || item.type === 'movie') {
        const play = element('button', 'Play', { 'class': 'play' });
        play.addEventListener('click', () => playItem(item));
        row.appendChild(play);
      }
      list.appendChild(row);
    }
  }

  function say(text) {
    byId('status').textContent = text;
  }

  async function playItem(item) {
    const answer = await api('POST', 'play', {
      type: item.type, provider: item.provider, categoryId: item.categoryId, streamId: item.streamId,
    }).catch((error) => ({ message: error.message }));
    say(answer.message || '');
  }

  async function search(query) {
    const answer = await api('POST', 'search', { query });
    byId('categories').replaceChildren(element('p', answer.totalResults + ' results'));
    showItems({ channels: answer.results });
  }

  byId('search-form').addEventListener('submit', (event) => {
    event.preventDefault();
    search(byId('query').value).catch((error) => { byId('categories').replaceChildren(element('p', error.message)); });
  });
  byId('signin-form').addEventListener('submit', (event) => {
    event.preventDefault();
    signIn(byId('code').value.trim());
  });
  for (const button of byId('keys').querySelectorAll('button')) {
    button.addEventListener('click', () => {
      api('POST', 'remote/press', { action: button.dataset.action }).catch((error) => say(error.message));
    });
  }
  for (const button of byId('kinds').children) {
    button.addEventListener('click', () => { kind = button.dataset.kind; if (source) browse(); });
  }

  const code = new URLSearchParams(location.search).get('code');
  if (code) signIn(code);
  else if (sessionStorage.getItem(tokenKey)) showRemote().catch(() => showSignIn());
})();
