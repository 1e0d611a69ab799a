'use strict';
// Projects and target presets, shared by agents and the application. A project is a JSON object
// kept as projects/<name>.json (0600) in the data folder; its stored name is derived from the name
// it was saved with (lower-case letters and digits joined by "-"), its title keeps what was typed.
//   presets list --json                        {"presets":[{id, title, targets, target_count}]}
//   projects list --json                       {"projects":[…], "skipped":[{file, reason}]}
//   projects show NAME --json                  the project
//   projects save FILE [--replace] --json      the stored project; "project_exists" without --replace
//   projects delete NAME --json                {"deleted": name}
// Failures: "not_found", "project_exists" (exit 1), "invalid_project" (exit 2).

const fs = require('fs');
const path = require('path');
const { DataFolder, writeJSONFile, readJSONFile } = require('./datafolder');
const { QCError, Exit, usageError } = require('./errors');
const { encode, decode, isObject } = require('./json');

const presets = [
    { id: 'iphones', title: 'iPhones', targets: [
        { device: 'iphone-17', browser: 'safari-ios' }, { device: 'iphone-17-pro-max', browser: 'safari-ios' },
        { device: 'iphone-se-3', browser: 'safari-ios' }] },
    { id: 'phones', title: 'Phones', targets: [
        { device: 'iphone-17', browser: 'safari-ios' }, { device: 'pixel-9', browser: 'chrome-android' },
        { device: 'galaxy-s24', browser: 'samsung-internet' }] },
    { id: 'tablets', title: 'Tablets', targets: [
        { device: 'ipad-pro-11', browser: 'safari-ipados' }, { device: 'pixel-tablet', browser: 'chrome-android' }] },
    { id: 'desktop', title: 'Desktop browsers', targets: [
        { device: 'mb-air-13', browser: 'safari-desktop' }, { device: 'windows-desktop-fhd', browser: 'desktop-chrome' },
        { device: 'linux-desktop-fhd', browser: 'firefox-desktop' }] },
].map((preset) => ({ ...preset, target_count: preset.targets.length }));

const maxFileBytes = 1024 * 1024;
const maxURLs = 50;
const maxTargets = 24;
const maxNotes = 500;
const maxTitle = 200;
const engineKeys = ['version', 'created', 'updated', 'target_count', 'targetCount', 'file'];

function graphemes(text) {
    if (typeof Intl === 'object' && Intl.Segmenter)
        return [...new Intl.Segmenter('en', { granularity: 'grapheme' }).segment(text)].length;
    return [...text].length;
}

// The stored name of a project: letters and digits (accents dropped), lower case, joined by "-".
function storedName(text) {
    return String(text).normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toLowerCase()
        .replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 64).replace(/-+$/, '');
}

function invalid(message) {
    return new QCError('invalid_project', message, Exit.invalid);
}

function isHTTPAddress(text) {
    if (typeof text !== 'string' || !/^https?:\/\//i.test(text) || /[\s\u0000-\u001f\u007f]/.test(text))
        return false;
    try {
        const url = new URL(text);
        return url.hostname !== '' && !url.username && !url.password;
    } catch {
        return false;
    }
}

// The project that a saved file describes, with the engine's own keys set; throws invalid_project.
function validProject(value, previous) {
    if (!isObject(value))
        throw invalid('A project file holds one JSON object.');
    const project = { ...value };
    for (const key of engineKeys)
        delete project[key];
    if (typeof project.name !== 'string' || storedName(project.name) === '')
        throw invalid('A project needs a name with letters or digits.');
    const title = typeof project.title === 'string' && project.title.trim() !== '' ? project.title.trim() : project.name.trim();
    if (graphemes(title) > maxTitle)
        throw invalid(`A project title has at most ${maxTitle} characters.`);
    if (!Array.isArray(project.urls) || project.urls.length === 0 || project.urls.length > maxURLs)
        throw invalid(`A project needs between 1 and ${maxURLs} addresses in "urls".`);
    const badURL = project.urls.find((url) => !isHTTPAddress(url));
    if (badURL !== undefined)
        throw invalid(`${JSON.stringify(badURL)} is not an http or https address without user name or password.`);
    if (!Array.isArray(project.themes) || project.themes.length === 0 || project.themes.some((t) => t !== 'light' && t !== 'dark'))
        throw invalid('A project needs "themes" with "light", "dark" or both.');
    if (project.notes !== undefined && (typeof project.notes !== 'string' || graphemes(project.notes) > maxNotes))
        throw invalid(`Project notes are text of at most ${maxNotes} characters.`);
    if (project.preset !== undefined && !presets.some((preset) => preset.id === project.preset))
        throw new QCError('invalid_project', `There is no preset "${project.preset}".`, Exit.invalid, { suggestions: presets.map((p) => p.id) });
    const targets = project.targets === undefined ? [] : project.targets;
    if (!Array.isArray(targets) || targets.length > maxTargets)
        throw invalid(`A project has at most ${maxTargets} targets.`);
    for (const target of targets) {
        const textOrMissing = (key) => target[key] === undefined || typeof target[key] === 'string';
        if (!isObject(target) || typeof target.device !== 'string' || !/^[a-z0-9][a-z0-9._-]{0,63}$/.test(target.device)
            || !textOrMissing('browser') || !textOrMissing('orientation') || (target.exact !== undefined && !isObject(target.exact)))
            throw invalid('Each target names a catalogue "device" and optionally a "browser", an "orientation" and "exact" choices.');
    }
    const preset = presets.find((p) => p.id === project.preset);
    const now = new Date().toISOString();
    return {
        ...project,
        name: storedName(project.name),
        title,
        version: 1,
        created: previous && typeof previous.created === 'string' ? previous.created : now,
        updated: now,
        target_count: (preset ? preset.target_count : 0) + targets.length,
    };
}

class ProjectStore {
    constructor(dataFolder = new DataFolder()) {
        this.data = dataFolder;
        this.folder = dataFolder.path('projects');
    }

    file(name) {
        return path.join(this.folder, `${name}.json`);
    }

    // The stored project of a name or title, or undefined.
    read(name) {
        const file = this.file(name);
        let stat;
        try {
            stat = fs.lstatSync(file);
        } catch {
            return undefined;
        }
        if (!stat.isFile() || stat.size > maxFileBytes)
            return undefined;
        const value = readJSONFile(file);
        return isObject(value) && value.name === name ? value : undefined;
    }

    list() {
        const projects = [];
        const skipped = [];
        let names;
        try {
            names = fs.readdirSync(this.folder).filter((entry) => entry.endsWith('.json') && !entry.startsWith('.')).sort();
        } catch {
            names = [];
        }
        for (const entry of names) {
            const name = entry.slice(0, -'.json'.length);
            const project = this.read(name);
            if (project)
                projects.push({ ...project, file: this.file(name) });
            else
                skipped.push({ file: entry, reason: 'not a project file of this engine (unreadable, not JSON, or its name differs from the file name)' });
        }
        return { projects, skipped };
    }

    notFound(query) {
        const name = storedName(query);
        const known = this.list().projects.map((project) => project.name);
        const suggestions = known.filter((other) => name && (other.includes(name) || name.includes(other))).slice(0, 3);
        return new QCError('not_found', `No project is named "${query}".`, Exit.failure, suggestions.length ? { suggestions } : undefined);
    }

    show(query) {
        const name = storedName(query);
        const project = name ? this.read(name) : undefined;
        if (!project)
            throw this.notFound(query);
        return { ...project, file: this.file(name) };
    }

    save(file, replace) {
        let text;
        try {
            const stat = fs.statSync(file);
            if (!stat.isFile() || stat.size > maxFileBytes)
                throw invalid(`The project file must be a regular file of at most ${maxFileBytes} bytes.`);
            text = fs.readFileSync(file, 'utf8');
        } catch (error) {
            if (error instanceof QCError)
                throw error;
            throw invalid(`The project file cannot be read: ${error.message}`);
        }
        const value = decode(text);
        if (value === undefined)
            throw invalid('The project file is not JSON.');
        const name = isObject(value) && typeof value.name === 'string' ? storedName(value.name) : '';
        const previous = name ? this.read(name) : undefined;
        const project = validProject(value, previous);
        const exists = previous !== undefined || fs.existsSync(this.file(project.name));
        if (exists && !replace)
            throw new QCError('project_exists', `A project named "${project.name}" already exists.`, Exit.failure,
                { hint: 'Save with --replace to overwrite it.' });
        this.data.ensure('projects');
        writeJSONFile(this.file(project.name), project);
        return { ...project, file: this.file(project.name) };
    }

    delete(query) {
        const name = storedName(query);
        if (!name || !fs.existsSync(this.file(name)))
            throw this.notFound(query);
        fs.rmSync(this.file(name), { force: true });
        return { deleted: name };
    }
}

function parseWords(args, allowedFlags) {
    const flags = args.filter((word) => word.startsWith('--'));
    const words = args.filter((word) => !word.startsWith('--'));
    const unknown = flags.find((flag) => !allowedFlags.includes(flag));
    if (unknown !== undefined)
        throw usageError(`unknown option ${unknown}`);
    return { flags, words };
}

function print(out, value) {
    return new Promise((resolve) => out.write(encode(value) + '\n', resolve));
}

async function presetsCommand(args, { out = process.stdout } = {}) {
    const { words } = parseWords(args, ['--json']);
    if (words.length !== 1 || words[0] !== 'list')
        throw usageError('usage: lumora-qc presets list --json');
    await print(out, { presets });
    return Exit.ok;
}

async function projectsCommand(args, { out = process.stdout, store = new ProjectStore() } = {}) {
    const [verb, ...rest] = args;
    const usage = 'usage: lumora-qc projects list --json | show NAME --json | save FILE [--replace] --json | delete NAME --json';
    const { flags, words } = parseWords(rest, verb === 'save' ? ['--json', '--replace'] : ['--json']);
    switch (verb) {
    case 'list':
        if (words.length)
            throw usageError(usage);
        await print(out, store.list());
        return Exit.ok;
    case 'show':
    case 'delete':
    case 'save':
        if (words.length !== 1)
            throw usageError(usage);
        if (verb === 'show')
            await print(out, store.show(words[0]));
        else if (verb === 'delete')
            await print(out, store.delete(words[0]));
        else
            await print(out, store.save(words[0], flags.includes('--replace')));
        return Exit.ok;
    default:
        throw usageError(usage);
    }
}

module.exports = { presets, storedName, ProjectStore, presetsCommand, projectsCommand };
